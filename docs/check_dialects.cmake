# SPDX-License-Identifier: MIT
# Fails unless every dialect of wse-dialects.h.in is in every place that names the dialects one
# by one: the dialects that cost an entry no bytes, the client's reason for a dialect refused,
# wse-filter's dialect names and its man page, and for a topic dialect each function of the
# topic entries that picks its work by dialect and the table of the URL form's round trips.
# Usage: cmake -DSOURCE_DIR=<source> -P check_dialects.cmake
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/check_support.cmake)

# ";" separates CMake's list elements, and "[" and "]" group them: none of the texts needs them
# as themselves.
function(read_text out)
  set(text "")
  foreach(file IN LISTS ARGN)
    file(READ ${file} part)
    string(APPEND text "${part}\n")
  endforeach()
  string(REPLACE ";" "`S`" text "${text}")
  string(REPLACE "[" "`L`" text "${text}")
  string(REPLACE "]" "`R`" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The text from the definition "<type> name(" to its closing brace at the start of a line.
function(body_of text name out)
  string(REGEX MATCH "\n[a-z][^\n(]* ${name}\\([^\n]*\n({[^\n]*\n)?(([^}\n][^\n]*)?\n)*}\n" found
         "${text}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE library_sources ${SOURCE_DIR}/src/*.cpp)
file(GLOB_RECURSE tool_sources ${SOURCE_DIR}/tools/*.c)
read_text(header ${SOURCE_DIR}/include/wse-dialects.h.in)
read_text(library ${library_sources})
read_text(tool ${tool_sources})
read_text(man_page ${SOURCE_DIR}/docs/wse-filter.1.scd.in)
read_text(round_trips ${SOURCE_DIR}/tests/topic/topic_filter_test.cpp)

body_of("${library}" is_own_dialect own)
# The text of a case of a switch, up to the next case.
function(case_of text label out)
  string(FIND "${text}" "case ${label}:" start)
  set(found "")
  if(start GREATER -1)
    string(SUBSTRING "${text}" ${start} -1 found)
    string(LENGTH "case ${label}:" skip)
    string(SUBSTRING "${found}" ${skip} -1 rest)
    string(FIND "${rest}" "case " end)
    string(SUBSTRING "${rest}" 0 ${end} found)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
body_of("${library}" reason reasons)
case_of("${reasons}" WSE_ERROR_TOPIC_DIALECT topic_reason)
case_of("${reasons}" WSE_ERROR_CONTENT_DIALECT content_reason)
string(REGEX MATCH "kRenderCases`L``R` = {.*\n}`S`" round_trips "${round_trips}")
set(topic_functions wse_topic_filter_compile wse_topic_filter_exceeds wse_topic_filter_tests
                    wse_topic_filter_to_url_params)
foreach(function IN LISTS topic_functions)
  body_of("${library}" ${function} ${function})
endforeach()

string(REGEX MATCHALL "\n \\* WSE_DIALECT_[A-Z_]+:\n \\*\n \\* [^\n]*" dialects "${header}")
list(LENGTH dialects count)
if(count LESS 4)
  message(FATAL_ERROR "found only ${count} dialects in include/wse-dialects.h.in")
endif()
set(problems "")
foreach(dialect IN LISTS dialects)
  string(REGEX REPLACE "^\n \\* (WSE_DIALECT_[A-Z_]+):.*" "\\1" name "${dialect}")
  # The name as a whole word (WSE_DIALECT_CONCRETE is part of WSE_DIALECT_CONCRETE_SET).
  set(word "${name}([^A-Z_]|$)")
  expect_match(${name} own "${word}" "not among the library's own in is_own_dialect()")
  string(REGEX MATCH "{\"([A-Za-z]+)\", ${name}}" row "${tool}")
  if(row STREQUAL "")
    list(APPEND problems "${name}: no name in wse-filter's dialects (tools/)")
  else()
    expect_match(${name} man_page "[*]${CMAKE_MATCH_1}[*]([^A-Z_]|$)"
                 "its name in wse-filter is not in docs/wse-filter.1.scd.in")
  endif()
  if(dialect MATCHES "topic expression dialect")
    expect_match(${name} topic_reason "${word}"
                 "not in the reason for a topic dialect refused (WSE_ERROR_TOPIC_DIALECT)")
    foreach(function IN LISTS topic_functions)
      expect_match(${name} ${function} "${word}" "not picked in ${function}()")
    endforeach()
    expect_match(${name} round_trips "${word}"
                 "no row of kRenderCases in tests/topic/topic_filter_test.cpp")
  else()
    expect_match(${name} content_reason "${word}"
                 "not in the reason for a content dialect refused (WSE_ERROR_CONTENT_DIALECT)")
  endif()
endforeach()

fail_on_problems("a dialect is missing from a place that names every dialect")
message(STATUS "all ${count} dialects are in every place")
