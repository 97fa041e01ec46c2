# SPDX-License-Identifier: MIT
# Installs the build into WORK_DIR/prefix and checks the installed tree from a user's side.
# Run by CTest with cmake -P; the variables come from tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.18...3.25)

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
set(example ${SOURCE_DIR}/examples/subscribe.c)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(installed
    include/wse/wse.h include/wse/wse-dialects.h include/wse/wse-version.h
    include/wse/wse-enum-types.h
    ${LIBDIR}/libwse.so ${LIBDIR}/libwse.so.0 ${LIBDIR}/pkgconfig/wse.pc
    ${LIBDIR}/cmake/wse/wseConfig.cmake ${LIBDIR}/cmake/wse/wseConfigVersion.cmake
    ${LIBDIR}/cmake/wse/wseTargets.cmake)
# The host stand-in comes as a device SDK has its platform: headers in a directory of their
# own, the library by its SONAME, a .pc file per module.
set(platform_files
    include/wse-platform/platform_event.h include/wse-platform/platform_cgi.h
    include/wse-platform/platform_host.h
    ${LIBDIR}/libwse-platform.so ${LIBDIR}/libwse-platform.so.0)
foreach(module IN LISTS PLATFORM_MODULES PLATFORM_HOST_MODULE)
  list(APPEND platform_files ${LIBDIR}/pkgconfig/${module}.pc)
endforeach()
list(REMOVE_DUPLICATES platform_files)
if(PLATFORM STREQUAL "host")
  list(APPEND installed ${platform_files})
endif()
foreach(file IN LISTS installed)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The man page is built where scdoc is present.
if(MAN_PAGE AND NOT EXISTS ${prefix}/${MAN_PAGE})
  message(FATAL_ERROR "not installed: ${MAN_PAGE}")
endif()
# Against the device's platform, nothing of the stand-in is installed, and no platform header
# that would shadow the SDK's.
if(PLATFORM STREQUAL "system")
  file(GLOB_RECURSE stray RELATIVE ${prefix} ${prefix}/*platform*)
  if(stray)
    message(FATAL_ERROR "installed against the system's platform, yet installed: ${stray}")
  endif()
endif()

# Each installed file belongs to one component: a device image takes runtime alone and gets the
# versioned library with its SONAME link, nothing else.
file(GLOB_RECURSE full RELATIVE ${prefix} ${prefix}/*)
set(expected_runtime ${LIBDIR}/libwse.so.0 ${LIBDIR}/libwse.so.${VERSION})
set(expected_tools)
if(WITH_TOOL)
  list(APPEND expected_tools bin/wse-filter ${MAN_PAGE})
endif()
set(expected_platform)
if(PLATFORM STREQUAL "host")
  set(expected_platform ${platform_files} ${LIBDIR}/libwse-platform.so.${VERSION})
endif()
set(in_components)
foreach(component IN ITEMS runtime development tools platform)
  set(part ${WORK_DIR}/component-${component})
  run("cmake --install --component ${component}"
      ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${part} --component ${component})
  file(GLOB_RECURSE files RELATIVE ${part} ${part}/*)
  foreach(file IN LISTS files)
    if(file IN_LIST in_components)
      message(FATAL_ERROR "${file} is installed by two components, one of them ${component}")
    endif()
  endforeach()
  list(APPEND in_components ${files})
  if(NOT component STREQUAL "development")
    list(SORT files)
    list(SORT expected_${component})
    if(NOT "${files}" STREQUAL "${expected_${component}}")
      message(FATAL_ERROR "component ${component} installs '${files}', "
                          "not '${expected_${component}}'")
    endif()
  endif()
endforeach()
foreach(file IN LISTS full)
  if(NOT file IN_LIST in_components)
    message(FATAL_ERROR "${file} is installed by no component of runtime, development, tools "
                        "and platform")
  endif()
endforeach()

# Programs link the library by its SONAME, and see nothing of it but the wse_ functions. With
# the stand-in, the library needs it by its SONAME too, and finds it beside itself.
if(READELF)
  run("readelf" ${READELF} -d ${libdir}/libwse.so)
  if(NOT out MATCHES "Library soname: \\[libwse\\.so\\.0\\]")
    message(FATAL_ERROR "libwse.so has no SONAME libwse.so.0:\n${out}")
  endif()
  if(PLATFORM STREQUAL "host")
    if(NOT out MATCHES "Shared library: \\[libwse-platform\\.so\\.0\\]"
       OR NOT out MATCHES "Library runpath: \\[\\$ORIGIN\\]")
      message(FATAL_ERROR "libwse.so needs no libwse-platform.so.0 from beside itself:\n${out}")
    endif()
    # Beside the platform, the library needs GLib, GObject and the C and C++ runtimes only (and
    # the sanitizers' runtimes in their builds).
    set(allowed libwse-platform libgobject-2\\.0 libglib-2\\.0 libstdc\\+\\+ libgcc_s libc libm
        ld-linux[-a-z0-9_]* lib[at]san libubsan)
    list(JOIN allowed "|" allowed)
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${out}")
    foreach(entry IN LISTS needed)
      string(REGEX REPLACE "^Shared library: \\[(.+)\\]$" "\\1" library "${entry}")
      if(NOT library MATCHES "^(${allowed})\\.so")
        message(FATAL_ERROR "libwse.so needs ${library}, beyond GLib and the runtimes:\n${out}")
      endif()
    endforeach()
  else()
    if(out MATCHES "libwse-platform\\.so\\]")
      message(FATAL_ERROR "libwse.so needs the unversioned libwse-platform.so:\n${out}")
    endif()
    # The system's platform where the build found it, or no RUNPATH where the loader looks.
    string(REGEX MATCH "Library runpath: \\[([^]]*)\\]" runpath "${out}")
    list(JOIN PLATFORM_RUNPATH ":" expected_runpath)
    if(NOT "${CMAKE_MATCH_1}" STREQUAL "${expected_runpath}")
      message(FATAL_ERROR "libwse.so has the RUNPATH '${CMAKE_MATCH_1}', not the platform's "
                          "'${expected_runpath}':\n${out}")
    endif()
  endif()
endif()
run("the exported symbol check" ${CMAKE_COMMAND} -DLIBRARY=${libdir}/libwse.so -DNM=${NM}
    -DHEADER=${prefix}/include/wse/wse.h -DMAP=${SOURCE_DIR}/src/wse.map
    -P ${SOURCE_DIR}/tests/abi/check_exports.cmake)

# The installed programs run without LD_LIBRARY_PATH, against the system's platform too.
unset(ENV{LD_LIBRARY_PATH})

# pkg-config, as a C user builds: C99, warnings as errors, a RUNPATH into the prefix. The
# platform's modules come from where the build found them.
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
if(NOT "${PKG_CONFIG_PATH}" STREQUAL "")
  set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig:${PKG_CONFIG_PATH}")
endif()
run("pkg-config" ${PKG_CONFIG} --modversion wse)
string(STRIP "${out}" version)
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "wse.pc has version '${version}', the build ${VERSION}")
endif()
run("pkg-config" ${PKG_CONFIG} --cflags --libs wse)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
if(NOT "-I${prefix}/include/wse" IN_LIST pc_flags)
  message(FATAL_ERROR "wse.pc does not point into the prefix: ${out}")
endif()
# wse.h needs GLib, GObject (the types of its enumerations) and the platform, whose
# subscriptions a daemon frees itself: all are public, in both modes alike.
run("pkg-config" ${PKG_CONFIG} --print-requires wse)
string(REGEX MATCHALL "[^\n]+" requires "${out}")
set(expected_requires glib-2.0 gobject-2.0 ${PLATFORM_MODULES})
list(SORT requires)
list(SORT expected_requires)
if(NOT requires STREQUAL expected_requires)
  message(FATAL_ERROR "wse.pc requires '${requires}', not '${expected_requires}'")
endif()
# As the README has a program built against an install outside the loader's paths: a RUNPATH to
# each directory that pkg-config names, the prefix's and the platform's.
set(readme_rpath [[$(pkg-config --libs-only-L wse | sed 's/-L/-Wl,-rpath,/g')]])
set(rpath_flags)
foreach(flag IN LISTS pc_flags)
  if(flag MATCHES "^-L(.+)$")
    list(APPEND rpath_flags -Wl,-rpath,${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT "-Wl,-rpath,${libdir}" IN_LIST rpath_flags)
  message(FATAL_ERROR "pkg-config --libs wse names no -L${libdir}: ${pc_flags}")
endif()
# The example that uses wse.h alone builds as on a device's SDK, without the platform's extras.
run("compiling examples/check-filter.c through pkg-config"
    ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${c_flags}
    ${SOURCE_DIR}/examples/check-filter.c ${pc_flags} ${linker_flags} ${rpath_flags}
    -o ${WORK_DIR}/check-filter)
run_target("examples/check-filter.c" ${WORK_DIR}/check-filter)
set(check_filter_output "${out}")
add_platform_host_flags("pkg-config")
run("compiling the example through pkg-config"
    ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${c_flags} ${example} ${pc_flags}
    ${linker_flags} ${rpath_flags} -o ${WORK_DIR}/subscribe-pkg-config)
run_target("the example built through pkg-config" ${WORK_DIR}/subscribe-pkg-config)
check_example_output("the example built through pkg-config" "${out}")
set(example_output "${out}")

# A program that calls wse alone, linked --as-needed as some systems link by default, needs
# libwse only: the library itself has to find the platform.
file(WRITE ${WORK_DIR}/wse-only.c [[
#include <wse.h>
int main(void)
{
  WseFilter *filter = wse_filter_new();
  gboolean ok = wse_filter_to_subscription(filter, NULL, NULL);
  wse_filter_free(filter);
  return ok ? 0 : 1;
}
]])
run("compiling a program that calls wse alone"
    ${C_COMPILER} -std=c99 ${c_flags} ${WORK_DIR}/wse-only.c -Wl,--as-needed ${pc_flags}
    ${linker_flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/wse-only)
if(READELF)
  run("readelf" ${READELF} -d ${WORK_DIR}/wse-only)
  if(out MATCHES "libwse-platform")
    message(FATAL_ERROR "the program calling wse alone needs the platform itself:\n${out}")
  endif()
endif()
run_target("the program that calls wse alone" ${WORK_DIR}/wse-only)

# find_package(wse), as a CMake user builds, with the build's toolchain.
set(toolchain)
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run("configuring a find_package(wse) project"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer
    -G ${GENERATOR} ${toolchain} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DWSE_EXAMPLE=${example} -DWSE_VERSION=${VERSION}
    "-DPLATFORM_HOST_MODULE=${PLATFORM_HOST_MODULE}"
    "-DPLATFORM_HOST_LIBRARIES=${PLATFORM_HOST_LIBRARIES}")
run("building the find_package(wse) project" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run_target("the example built through find_package(wse)" ${WORK_DIR}/consumer/subscribe)
check_example_output("the example built through find_package(wse)" "${out}")

# The installed tool finds the installed libraries by itself.
if(WITH_TOOL)
  run_target("the installed wse-filter" ${prefix}/bin/wse-filter --topic tns1:Device//.)
  string(FIND "${out}" "  1: topic0 = Device (tns1)\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed wse-filter printed:\n${out}")
  endif()
  run_target("wse-filter --version" ${prefix}/bin/wse-filter --version)
  if(NOT out STREQUAL "wse-filter ${VERSION}\n")
    message(FATAL_ERROR "wse-filter --version printed '${out}', the build is ${VERSION}")
  endif()
endif()

# The README points to the example and shows what it prints.
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "`examples/subscribe.c`" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not point to examples/subscribe.c")
endif()
string(FIND "${readme}" "\n```\n${example_output}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show what examples/subscribe.c prints, a block of:\n"
                      "${example_output}")
endif()
# And the example that builds against a device's SDK, with the command that runs it.
string(FIND "${readme}" "`examples/check-filter.c`" at)
string(FIND "${readme}" "\n```\n${check_filter_output}```\n" shown)
string(FIND "${readme}" "${readme_rpath}" command)
if(at EQUAL -1 OR shown EQUAL -1 OR command EQUAL -1)
  message(FATAL_ERROR "README.md does not point to examples/check-filter.c, show the RUNPATH "
                      "of an install outside the loader's paths as ${readme_rpath}, or show "
                      "what the example prints, a block of:\n${check_filter_output}")
endif()
message(STATUS "installed tree in ${prefix} checked")
