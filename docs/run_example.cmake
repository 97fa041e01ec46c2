# SPDX-License-Identifier: MIT
# Runs the example program and keeps what it prints, for the reference manual; fails when the
# program does. Run with cmake -P and -DPROGRAM=, -DOUTPUT=, optionally -DEMULATOR=.
cmake_minimum_required(VERSION 3.18...3.25)

execute_process(COMMAND ${EMULATOR} ${PROGRAM} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} failed (${status}):\n${err}")
endif()
