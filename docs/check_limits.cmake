# SPDX-License-Identifier: MIT
# Fails unless every bound that the build declares (a WSE_MAX_* cache variable of the top-level
# CMakeLists.txt) is carried through to every place that names the bounds one by one: the
# build's check of its value, wse_config.h.in's value and message, its WseLimit in wse.h, the
# run-time message, the client's reason, the limits chapter's table and message list, the note for developers, and
# its --limit name in wse-filter and its man page; and every WseLimit is such a bound. The
# README's row is the test configure.options-table's, the C++ side the limits tests'.
# Usage: cmake -DSOURCE_DIR=<source> -P check_limits.cmake
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/check_support.cmake)

file(READ ${SOURCE_DIR}/CMakeLists.txt build)
string(REGEX MATCHALL "\nset\\(WSE_MAX_[A-Z_]+ [^\n]*CACHE" declarations "${build}")
set(bounds "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "^\nset\\(WSE_MAX_([A-Z_]+) .*" "\\1" name "${declaration}")
  list(APPEND bounds ${name})
endforeach()
list(LENGTH bounds count)
if(count LESS 7)
  message(FATAL_ERROR "found only ${count} WSE_MAX_* cache variables in CMakeLists.txt: ${bounds}")
endif()
# The build's check of the values: the list after "foreach(bound IN ITEMS".
string(REGEX MATCH "foreach\\(bound IN ITEMS([^)]*)\\)" _ "${build}")
set(checked_values "${CMAKE_MATCH_1} ")

file(READ ${SOURCE_DIR}/src/wse_config.h.in config)
file(READ ${SOURCE_DIR}/include/wse.h header)
file(READ ${SOURCE_DIR}/src/util/bounds.cpp messages)
file(READ ${SOURCE_DIR}/src/filter/fault.cpp reasons)
file(READ ${SOURCE_DIR}/docs/limits.xml.in chapter)
file(READ ${SOURCE_DIR}/docs/internals.md note)
file(READ ${SOURCE_DIR}/docs/wse-filter.1.scd.in man_page)
file(GLOB_RECURSE tool_sources ${SOURCE_DIR}/tools/*.c)
read_files(tool ${tool_sources})
# The message of a bad --limit, which lists the names.
string(REGEX MATCH "--limit takes NAME=VALUE[^;]*" tool "${tool}")

set(problems "")
foreach(name IN LISTS bounds)
  string(TOLOWER "${name}" nick)
  string(REPLACE "_" "-" nick "${nick}")
  set(bound WSE_MAX_${name})
  expect_match(${bound} checked_values "[ \n]${bound}[ \n]"
               "not in the value check of CMakeLists.txt (foreach(bound IN ITEMS ...))")
  expect_match(${bound} config "#define ${bound} @${bound}@" "no #define in src/wse_config.h.in")
  expect_match(${bound} config "\\(${bound}\\)\"" "no message in src/wse_config.h.in")
  expect_match(${bound} header "\n  WSE_LIMIT_${name} = [0-9]+"
               "no WSE_LIMIT_${name} in include/wse.h")
  expect_match(${bound} header "\n \\* @WSE_LIMIT_${name}: "
               "WSE_LIMIT_${name} undocumented in include/wse.h")
  expect_match(${bound} messages "\\(${bound}\\)\"" "no run-time message in src/util/bounds.cpp")
  expect_match(${bound} reasons "\"\\(${bound}\\)\""
               "no reason for the client in src/filter/fault.cpp")
  expect_match(${bound} chapter "<entry>@${bound}@</entry>" "no row in docs/limits.xml.in")
  expect_match(${bound} chapter "\\(${bound}\\)\"</para>" "no message in docs/limits.xml.in")
  expect_match(${bound} note "`${bound}`" "not placed in docs/internals.md (Bounds)")
  expect_match(${bound} man_page "[*]${nick}[*]"
               "--limit name ${nick} not in docs/wse-filter.1.scd.in")
  expect_match(${bound} tool "[ \"]${nick}[ ,]"
               "--limit name ${nick} not in wse-filter's message (tools/)")
endforeach()
string(REGEX MATCHALL "\n  WSE_LIMIT_[A-Z_]+ =" limits "${header}")
foreach(limit IN LISTS limits)
  string(REGEX REPLACE "^\n  WSE_LIMIT_([A-Z_]+) =$" "\\1" name "${limit}")
  if(NOT name IN_LIST bounds)
    list(APPEND problems "WSE_LIMIT_${name} of include/wse.h has no WSE_MAX_${name} in CMakeLists.txt")
  endif()
endforeach()

fail_on_problems("a bound is missing from a place that names every bound")
message(STATUS "all ${count} bounds are in every place: ${bounds}")
