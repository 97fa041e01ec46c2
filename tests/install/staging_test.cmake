# SPDX-License-Identifier: MIT
# Installs the build as a firmware build system stages it, and builds against the staging tree
# as its next package does: the components runtime and development (and the stand-in as the
# platform) with prefix /usr into DESTDIR=WORK_DIR/stage; then the example through pkg-config
# with PKG_CONFIG_SYSROOT_DIR and PKG_CONFIG_LIBDIR on the staging tree, and through
# find_package(wse) with CMAKE_FIND_ROOT_PATH on it; both run with the staged libraries as the
# device's library path (through the emulator in a cross build). docs/firmware.md writes its
# recipes from these steps. Run by CTest with cmake -P; the variables come from
# tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.18...3.25)
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

set(stage ${WORK_DIR}/stage)
file(REMOVE_RECURSE ${WORK_DIR})

set(components runtime development)
if(PLATFORM STREQUAL "host")
  list(APPEND components platform)
endif()
set(ENV{DESTDIR} ${stage})
foreach(component IN LISTS components)
  run("cmake --install --component ${component}"
      ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr --component ${component})
endforeach()
unset(ENV{DESTDIR})
foreach(file IN ITEMS ${LIBDIR}/libwse.so.0 ${LIBDIR}/pkgconfig/wse.pc)
  if(NOT EXISTS ${stage}/usr/${file})
    message(FATAL_ERROR "not staged: /usr/${file}")
  endif()
endforeach()
file(READ ${stage}/usr/${LIBDIR}/pkgconfig/wse.pc pc)
string(FIND "${pc}" "${stage}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the staged wse.pc names the staging tree:\n${pc}")
endif()

set(modules glib-2.0 gobject-2.0)
if(PLATFORM STREQUAL "system")
  list(APPEND modules ${PLATFORM_MODULES} ${PLATFORM_HOST_MODULE})
endif()
use_root(${stage} ${modules})
# find_package(wse) with the staging tree as the root of every search, as a CMake package of a
# firmware build finds its dependencies.
check_consumers(${stage} "the staging tree" -DCMAKE_FIND_ROOT_PATH=${stage}
                -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)
message(STATUS "staging tree in ${stage} checked")
