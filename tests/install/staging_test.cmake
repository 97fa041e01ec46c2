# SPDX-License-Identifier: MIT
# Installs the build as a firmware build system stages it, and builds against the staging tree
# as its next package does: the components runtime and development (and the stand-in as the
# platform) with prefix /usr into DESTDIR=WORK_DIR/stage; then the example through pkg-config
# with PKG_CONFIG_SYSROOT_DIR and PKG_CONFIG_LIBDIR on the staging tree, and through
# find_package(wse) with CMAKE_FIND_ROOT_PATH on it; both run with the staged libraries as the
# device's library path (through the emulator in a cross build). docs/firmware.md writes its
# recipes from these steps. Run by CTest with cmake -P; the variables come from
# tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

set(stage ${WORK_DIR}/stage)
set(example ${SOURCE_DIR}/examples/subscribe.c)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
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

# What the staging tree of a firmware build holds besides wse (GLib, and the device's platform)
# is the build machine's here: its directories appear in the staging tree as links, and
# pkg-config finds their .pc files where they are.
set(ENV{PKG_CONFIG_PATH} "${PKG_CONFIG_PATH}")
set(modules glib-2.0 gobject-2.0)
if(PLATFORM STREQUAL "system")
  list(APPEND modules ${PLATFORM_MODULES})
endif()
run("pkg-config" ${PKG_CONFIG} --cflags-only-I --libs-only-L ${modules})
separate_arguments(flags UNIX_COMMAND "${out}")
set(mirrored)
foreach(flag IN LISTS flags)
  string(REGEX REPLACE "^-[IL]" "" dir "${flag}")
  if(NOT EXISTS ${stage}${dir})
    get_filename_component(parent ${stage}${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${dir} ${stage}${dir} SYMBOLIC)
  endif()
  if(flag MATCHES "^-L")
    list(APPEND mirrored ${stage}${dir})
  endif()
endforeach()
set(pc_dirs ${stage}/usr/${LIBDIR}/pkgconfig)
foreach(module IN LISTS modules)
  run("pkg-config" ${PKG_CONFIG} --variable=pcfiledir ${module})
  string(STRIP "${out}" dir)
  list(APPEND pc_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES pc_dirs)
list(JOIN pc_dirs ":" pc_dirs)
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${stage})
unset(ENV{PKG_CONFIG_PATH})

# The device's library path: /usr/lib of the image, and the platform's directory.
list(PREPEND mirrored ${stage}/usr/${LIBDIR})
list(JOIN mirrored ":" path)
set(ENV{LD_LIBRARY_PATH} "${path}")

# pkg-config: every directory once inside the staging tree, and wse with its platform alone
# enough for a program that frees the subscriptions it gets.
run("pkg-config in the staging tree" ${PKG_CONFIG} --cflags --libs wse)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
foreach(flag IN LISTS pc_flags)
  string(REGEX REPLACE "^-[IL]" "" path "${flag}")
  if(path MATCHES "^/")
    string(FIND "${path}" "${stage}/" at)
    string(FIND "${path}" "${stage}${stage}" twice)
    if(NOT at EQUAL 0 OR NOT twice EQUAL -1)
      message(FATAL_ERROR "pkg-config --cflags --libs wse gives ${flag}, not a path of the "
                          "staging tree ${stage}:\n${out}")
    endif()
  endif()
endforeach()
if(NOT "-I${stage}/usr/include/wse" IN_LIST pc_flags)
  message(FATAL_ERROR "pkg-config in the staging tree: no -I${stage}/usr/include/wse in\n${out}")
endif()
run("compiling the example against the staging tree through pkg-config"
    ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${c_flags} ${example} ${pc_flags}
    ${linker_flags} -o ${WORK_DIR}/subscribe-pkg-config)
run_target("the example built against the staging tree through pkg-config"
           ${WORK_DIR}/subscribe-pkg-config)
check_example_output("the example built against the staging tree through pkg-config" "${out}")

# find_package(wse) with the staging tree as the root of every search, as a CMake package of a
# firmware build finds its dependencies.
set(toolchain)
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run("configuring a find_package(wse) project against the staging tree"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer
    -G ${GENERATOR} ${toolchain} -DCMAKE_FIND_ROOT_PATH=${stage}
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DWSE_EXAMPLE=${example} -DWSE_VERSION=${VERSION})
file(READ ${WORK_DIR}/consumer/CMakeCache.txt cache)
string(REGEX MATCH "wse_DIR:PATH=([^\n]*)" _ "${cache}")
if(NOT CMAKE_MATCH_1 STREQUAL "${stage}/usr/${LIBDIR}/cmake/wse")
  message(FATAL_ERROR "find_package(wse) found '${CMAKE_MATCH_1}', not the staged package")
endif()
run("building the find_package(wse) project against the staging tree"
    ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run_target("the example built against the staging tree through find_package(wse)"
           ${WORK_DIR}/consumer/subscribe)
check_example_output("the example built against the staging tree through find_package(wse)"
                     "${out}")
message(STATUS "staging tree in ${stage} checked")
