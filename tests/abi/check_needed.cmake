# SPDX-License-Identifier: MIT
# Fails if the library needs a shared C++ runtime (libstdc++, libgcc_s): with
# WSE_STATIC_CXX_RUNTIME it carries its own.
# Usage: cmake -DLIBRARY=<path> -DREADELF=<readelf> -P check_needed.cmake
cmake_minimum_required(VERSION 3.18...3.25)

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "readelf shows no needed library in ${LIBRARY}:\n${dynamic}")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "\\[(libstdc\\+\\+|libgcc_s)\\.so")
    message(FATAL_ERROR "${LIBRARY} needs the shared C++ runtime, ${entry}:\n${dynamic}")
  endif()
endforeach()
message(STATUS "${LIBRARY} needs no shared C++ runtime: ${needed}")
