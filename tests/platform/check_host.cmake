# SPDX-License-Identifier: MIT
# Fails unless the host stand-in defines every function that the platform's headers and its own
# extras declare, also those that nothing calls yet, and records every condition call of a
# subscription expression under the name that wse-filter reads back (its call names in tools/).
# Usage: cmake -DLIBRARY=<libwse-platform> -DNM=<nm> -DSOURCE_DIR=<source> -P check_host.cmake
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/check_support.cmake)

set(headers ${SOURCE_DIR}/platform/platform_event.h ${SOURCE_DIR}/platform/platform_cgi.h
            ${SOURCE_DIR}/platform/host/platform_host.h)
set(declared "")
foreach(header IN LISTS headers)
  file(READ ${header} text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX MATCHALL "\n[A-Za-z][A-Za-z_ ]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(" declarations
         "${text}")
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\($" _ "${declaration}")
    list(APPEND declared ${CMAKE_MATCH_1})
  endforeach()
endforeach()
list(LENGTH declared count)
if(count LESS 30)
  message(FATAL_ERROR "found only ${count} declarations in ${headers}")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(problems "")
foreach(name IN LISTS declared)
  if(NOT symbols MATCHES "[ \n]T ${name}\n")
    list(APPEND problems "${name} is declared but not defined by ${LIBRARY}")
  endif()
endforeach()

# The condition calls, int subscribe_expression_NAME(SubscribeExpression *...): each recorded
# as NAME, NAME known to wse-filter, and a call that takes a string in the list of those whose
# bytes the cost fuzzer and the limits benchmark count.
file(READ ${SOURCE_DIR}/platform/platform_event.h event_header)
string(REGEX MATCHALL "\nint subscribe_expression_[a-z_]+\\(SubscribeExpression[^;]*" calls
       "${event_header}")
file(READ ${SOURCE_DIR}/tests/support/platform_string_calls.h string_calls)
file(READ ${SOURCE_DIR}/platform/host/subscribe.cpp recorder)
file(GLOB_RECURSE tool_sources ${SOURCE_DIR}/tools/*.c)
read_files(tool ${tool_sources})
foreach(call IN LISTS calls)
  string(REGEX REPLACE "^\nint subscribe_expression_([a-z_]+)\\(.*" "\\1" name "${call}")
  string(FIND "${recorder}" "return \"${name}\";" at)
  if(at EQUAL -1)
    list(APPEND problems
         "subscribe_expression_${name} is not recorded as ${name} by platform/host/subscribe.cpp")
  endif()
  string(FIND "${tool}" "{\"${name}\", " at)
  if(at EQUAL -1)
    list(APPEND problems "${name} is no call name of wse-filter (tools/)")
  endif()
  string(FIND "${string_calls}" "(subscribe_expression_${name})" at)
  if(call MATCHES "const char \\*" AND at EQUAL -1)
    list(APPEND problems
         "subscribe_expression_${name} takes a string: not in tests/support/platform_string_calls.h")
  endif()
endforeach()

fail_on_problems("the host stand-in lags its headers")
list(LENGTH calls call_count)
message(STATUS "the stand-in defines all ${count} functions and records all ${call_count} calls")
