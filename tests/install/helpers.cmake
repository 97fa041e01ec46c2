# SPDX-License-Identifier: MIT
# What the scripts of the installed-tree tests share.

# run(<what> <command...>): runs a command; fails the test unless it succeeds. Its standard
# output lands in the variable out.
macro(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${ARGN}\n${out}${err}")
  endif()
endmacro()

# The example's output: the filter's URL parameters, the match of its event, the rejection.
# README.md shows it too.
function(check_example_output what text)
  foreach(line
      "eventtopic=onvif:VideoSource/MotionAlarm|onvif:Device/Trigger//.&eventcontent=boolean%28%2F%2FSimpleItem%5B%40Name%3D%22Source%22%20and%20%40Value%3D%221%22%5D%29"
      "tns1:VideoSource/MotionAlarm: match"
      "rejected: failed to parse topic expression 'onvif:VideoSource/ Motion' (code 2)")
    string(FIND "${text}" "${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: the output lacks the line\n${line}\nOutput:\n${text}")
    endif()
  endforeach()
endfunction()

# run_target(<what> <program> <args...>): runs a program of the target machine, through the
# emulator in a cross build.
macro(run_target what)
  run("${what}" ${EMULATOR} ${ARGN})
endmacro()
