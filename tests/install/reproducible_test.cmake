# SPDX-License-Identifier: MIT
# Two builds of one commit in different directories install the same library, byte for byte:
# the build under test, and a copy of its source built again elsewhere, at paths of other
# lengths, with the same cache (INITIAL_CACHE) as a firmware build configures it, without the
# tests, the tool and the fuzz targets. So the library the suite tested is also the one a
# firmware build without its tests makes. Run by CTest with cmake -P; the variables come from
# tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/b)
# The SDK of the platform-system preset lies in the source tree, where the source's path map
# takes in its headers' paths too; a copy of the source would see them under their whole path.
# Against the system's platform the second build takes the same source.
if(PLATFORM STREQUAL "system")
  set(source ${SOURCE_DIR})
else()
  set(source ${WORK_DIR}/another-checkout-of-the-same-commit/wse)
  file(MAKE_DIRECTORY ${source})
  file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.clang-format)
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^(build|\\.git)$" AND NOT "${SOURCE_DIR}/${entry}" STREQUAL BUILD_DIR)
      file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${source})
    endif()
  endforeach()
endif()

if(NOT "${PKG_CONFIG_PATH}" STREQUAL "")
  set(ENV{PKG_CONFIG_PATH} "${PKG_CONFIG_PATH}")
endif()
run("configuring the second build" ${CMAKE_COMMAND} -C ${INITIAL_CACHE} -S ${source}
    -B ${build} -G ${GENERATOR} -DBUILD_TESTING=OFF -DWSE_BUILD_TOOLS=OFF
    -DWSE_BUILD_FUZZERS=OFF -DWSE_BUILD_BENCHMARKS=OFF)
run("building the second build" ${CMAKE_COMMAND} --build ${build} --target wse -j 2)

set(library ${LIBDIR}/libwse.so.${VERSION})
foreach(tree IN ITEMS BUILD_DIR build)
  set(ENV{DESTDIR} ${WORK_DIR}/installed-${tree})
  run("cmake --install --component runtime" ${CMAKE_COMMAND} --install ${${tree}} --prefix /usr
      --component runtime)
  set(installed_${tree} ${WORK_DIR}/installed-${tree}/usr/${library})
endforeach()
unset(ENV{DESTDIR})
file(SHA256 ${installed_BUILD_DIR} first)
file(SHA256 ${installed_build} second)
if(NOT first STREQUAL second)
  file(SIZE ${installed_BUILD_DIR} first_size)
  file(SIZE ${installed_build} second_size)
  message(FATAL_ERROR "the library differs between two builds of one commit:\n"
                      "${installed_BUILD_DIR} (${first_size} bytes, from ${BUILD_DIR})\n"
                      "${installed_build} (${second_size} bytes, from ${build})")
endif()
message(STATUS "${library} is the same from ${BUILD_DIR} and ${build}")
