# SPDX-License-Identifier: MIT
# Renders the man page as man(1) does for a reader and fails on any warning. Skips, saying why,
# when scdoc or man is missing; run by CTest with cmake -P.
cmake_minimum_required(VERSION 3.18...3.25)

if(NOT SCDOC)
  message("skipped: scdoc is not installed, so the man page was not built (scripts/docs installs it)")
  return()
endif()
if(NOT MAN)
  message("skipped: man is not installed (scripts/docs installs man-db)")
  return()
endif()

set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${MAN} --warnings -l ${PAGE} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "man --warnings -l ${PAGE} (status ${status}):\n${err}")
endif()
# A man that prints nothing (no groff, for one) must not pass as a page without warnings.
foreach(heading NAME SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES)
  if(NOT out MATCHES "\n${heading}\n")
    message(FATAL_ERROR "the rendered page has no section ${heading}:\n${out}")
  endif()
endforeach()
message(STATUS "wse-filter(1) renders without warnings")
