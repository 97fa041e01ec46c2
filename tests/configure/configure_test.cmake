# SPDX-License-Identifier: MIT
# Configures wse as firmware build systems do and checks what configure says of the tests: one
# case per run, named by CASE. Run by CTest with cmake -P; the variables come from
# tests/configure/CMakeLists.txt.
cmake_minimum_required(VERSION 3.18...3.25)

# CASE -> the cache variables given, and the line that configure must print.
if(CASE STREQUAL "build-testing-off")
  set(arguments -DBUILD_TESTING=OFF)
  set(expected "Tests: off (BUILD_TESTING is OFF)")
elseif(CASE STREQUAL "wse-build-tests-off")
  set(arguments -DWSE_BUILD_TESTS=OFF)
  set(expected "Tests: off (WSE_BUILD_TESTS is OFF)")
elseif(CASE STREQUAL "cross-without-emulator")
  # Naming the system makes a cross build of the same compiler.
  set(arguments -DCMAKE_SYSTEM_NAME=Linux)
  set(expected "Tests: off (a cross build without CMAKE_CROSSCOMPILING_EMULATOR cannot run them)")
elseif(CASE STREQUAL "cross-with-emulator")
  set(arguments -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_CROSSCOMPILING_EMULATOR=env)
  set(expected "Tests: built and run by CTest")
else()
  message(FATAL_ERROR "no case ${CASE}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
                        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                        -DWSE_BUILD_TOOLS=OFF ${arguments}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure with ${arguments} failed:\n${out}${err}")
endif()
string(FIND "${out}" "-- ${expected}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "configure with ${arguments} does not say '${expected}':\n${out}")
endif()
# Every variable given is one that the build reads.
string(FIND "${err}" "Manually-specified variables were not used" unused)
if(NOT unused EQUAL -1)
  message(FATAL_ERROR "configure with ${arguments} ignores a variable:\n${err}")
endif()
# No test, no test files: GoogleTest is not looked for.
if(NOT expected MATCHES "built" AND EXISTS ${WORK_DIR}/tests)
  message(FATAL_ERROR "configure with ${arguments} set up the tests all the same")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
