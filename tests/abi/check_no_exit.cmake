# SPDX-License-Identifier: MIT
# Fails if an object of the library calls a function that ends the process quietly: the host's
# process is the daemon's, and only GLib's own error paths may end it.
# Usage: cmake -DOBJECTS=<object>|<object>... -DNM=<nm> -P check_no_exit.cmake
cmake_minimum_required(VERSION 3.18...3.25)

string(REPLACE "|" ";" objects "${OBJECTS}")
set(failures "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REGEX MATCHALL "[ \t](exit|_exit|_Exit|quick_exit)(@[^\n]*)?\n" found "${symbols}")
  foreach(symbol IN LISTS found)
    string(STRIP "${symbol}" symbol)
    get_filename_component(name ${object} NAME)
    list(APPEND failures "${name} calls ${symbol}")
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the library may end its host's process:\n  ${text}")
endif()
list(LENGTH objects count)
message(STATUS "none of the ${count} objects of the library calls exit()")
