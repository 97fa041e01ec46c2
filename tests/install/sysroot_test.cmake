# SPDX-License-Identifier: MIT
# An SDK without .pc files, whose platform lies in the sysroot: the stand-in is staged into a
# sysroot as such an SDK has it, and wse is built against it alone with CMAKE_SYSROOT,
# WSE_PLATFORM_INCLUDE_DIRS and WSE_PLATFORM_LIBRARIES, then staged into the same sysroot. The
# sysroot is moved elsewhere, as an SDK is unpacked on the next machine, and programs build
# against it through pkg-config and find_package(wse) and run. Run by CTest with cmake -P; the
# variables come from tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

set(sysroot ${WORK_DIR}/sysroot)
set(moved ${WORK_DIR}/unpacked/sysroot)
file(REMOVE_RECURSE ${WORK_DIR})

set(ENV{DESTDIR} ${sysroot})
run("cmake --install --component platform"
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr --component platform)
unset(ENV{DESTDIR})
file(GLOB_RECURSE platform_pc ${sysroot}/*.pc)
file(REMOVE ${platform_pc})
use_root(${sysroot} glib-2.0 gobject-2.0)

# The build's compiler keeps its own root: the sysroot here holds the SDK's files only, not a C
# library (CMAKE_SYSROOT_COMPILE and CMAKE_SYSROOT_LINK take CMAKE_SYSROOT's place for it).
set(toolchain)
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
set(build ${WORK_DIR}/build)
run("configuring wse against the SDK in the sysroot"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR} ${toolchain}
    -DCMAKE_SYSROOT=${sysroot} -DCMAKE_SYSROOT_COMPILE=/ -DCMAKE_SYSROOT_LINK=/
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=${LIBDIR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}"
    -DBUILD_TESTING=OFF -DWSE_BUILD_TOOLS=OFF -DWSE_PLATFORM=system
    -DWSE_PLATFORM_INCLUDE_DIRS=${sysroot}/usr/include/wse-platform
    -DWSE_PLATFORM_LIBRARIES=${sysroot}/usr/${LIBDIR}/libwse-platform.so)
run("building wse against the SDK in the sysroot" ${CMAKE_COMMAND} --build ${build} -j 2)
set(ENV{DESTDIR} ${sysroot})
foreach(component IN ITEMS runtime development)
  run("cmake --install --component ${component}"
      ${CMAKE_COMMAND} --install ${build} --component ${component})
endforeach()
unset(ENV{DESTDIR})

# The platform lies in the sysroot's /usr/lib, where the device's loader looks: the library
# needs no RUNPATH, and a firmware image's checks find none to question.
if(READELF)
  run("readelf" ${READELF} -d ${sysroot}/usr/${LIBDIR}/libwse.so.0)
  if(out MATCHES "Library r(un)?path")
    message(FATAL_ERROR "libwse.so.0 built against the SDK in a sysroot has a RUNPATH:\n${out}")
  endif()
endif()

# Nothing installed names the sysroot: the SDK's paths are written as the device sees them.
file(GLOB_RECURSE written ${sysroot}/usr/${LIBDIR}/pkgconfig/wse.pc
                          ${sysroot}/usr/${LIBDIR}/cmake/wse/*.cmake)
foreach(file IN LISTS written)
  file(READ ${file} text)
  string(FIND "${text}" "${sysroot}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} names the sysroot ${sysroot}:\n${text}")
  endif()
endforeach()

get_filename_component(parent ${moved} DIRECTORY)
file(MAKE_DIRECTORY ${parent})
file(RENAME ${sysroot} ${moved})
use_root(${moved} glib-2.0 gobject-2.0)
check_consumers(${moved} "the unpacked SDK" -DCMAKE_SYSROOT=${moved} -DCMAKE_SYSROOT_COMPILE=/
                -DCMAKE_SYSROOT_LINK=/)
message(STATUS "SDK sysroot in ${moved} checked")
