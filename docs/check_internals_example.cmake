# SPDX-License-Identifier: MIT
# Fails unless docs/internals.md shows, for its worked example, the platform calls that
# wse-filter --calls prints for that filter: the note's example cannot drift from the code.
# Usage: cmake -DTOOL=<wse-filter> [-DEMULATOR=<emulator>] -DNOTE=<internals.md> -P ...
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/check_support.cmake)

set(topic "tns1:Device/Trigger/DigitalInput|tns1:Device/Trigger/Relay//.")
set(content "boolean(//tt:SimpleItem[@Name=\"InputToken\" and @Value=\"1\"])")
execute_process(COMMAND ${EMULATOR} ${TOOL} --topic ${topic} --content ${content} --calls
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REGEX MATCH "\ncalls: ([^\n]*)\n" _ "${output}")
set(calls "${CMAKE_MATCH_1}")
if(NOT status EQUAL 0 OR calls STREQUAL "")
  message(FATAL_ERROR "wse-filter failed (${status}) or printed no calls:\n${output}${errors}")
endif()

file(READ ${NOTE} note)
string(REGEX REPLACE "[ \t\n]+" " " folded "${note}")
set(problems "")
foreach(part topic content calls)
  string(FIND "${folded}" "${${part}}" at)
  if(at EQUAL -1)
    list(APPEND problems "the note lacks the example's ${part}: ${${part}}")
  endif()
endforeach()
fail_on_problems("docs/internals.md, \"One filter, from its text to the platform's calls\"")
message(STATUS "the note's example shows the calls wse-filter prints")
