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
# README.md shows the whole output, byte for byte.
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

# use_root(<root> <module>...): makes root the sysroot of what follows, as a firmware build's
# staging tree is: pkg-config looks in root's pkgconfig directory and puts root in front of the
# paths it gives, and programs find their libraries in root's library directory. What root
# would hold besides wse (GLib, a platform with .pc files, the modules) is the build machine's
# here: their directories appear in root as links, and pkg-config finds their .pc files where
# they are.
function(use_root root)
  foreach(variable IN ITEMS PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR PKG_CONFIG_ALLOW_SYSTEM_LIBS
                            PKG_CONFIG_ALLOW_SYSTEM_CFLAGS)
    unset(ENV{${variable}})
  endforeach()
  set(ENV{PKG_CONFIG_PATH} "${PKG_CONFIG_PATH}")
  run("pkg-config" ${PKG_CONFIG} --cflags-only-I --libs-only-L ${ARGN})
  separate_arguments(flags UNIX_COMMAND "${out}")
  set(library_dirs ${root}/usr/${LIBDIR})
  foreach(flag IN LISTS flags)
    string(REGEX REPLACE "^-[IL]" "" dir "${flag}")
    if(NOT EXISTS ${root}${dir})
      get_filename_component(parent ${root}${dir} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${dir} ${root}${dir} SYMBOLIC)
    endif()
    if(flag MATCHES "^-L")
      list(APPEND library_dirs ${root}${dir})
    endif()
  endforeach()
  set(pc_dirs ${root}/usr/${LIBDIR}/pkgconfig)
  foreach(module IN LISTS ARGN)
    run("pkg-config" ${PKG_CONFIG} --variable=pcfiledir ${module})
    string(STRIP "${out}" dir)
    list(APPEND pc_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES pc_dirs)
  list(JOIN pc_dirs ":" pc_dirs)
  list(JOIN library_dirs ":" library_dirs)
  set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
  # A firmware build's compiler searches the sysroot's /usr/lib and /usr/include itself; this
  # one does not, so pkg-config keeps those directories, as Buildroot's wrapper has it do.
  set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
  set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
  unset(ENV{PKG_CONFIG_PATH})
  set(ENV{LD_LIBRARY_PATH} "${library_dirs}")
endfunction()

# check_consumers(<root> <what> <cmake argument>...): after use_root(root), builds the example
# against the wse in root through pkg-config, and through find_package(wse) configured with the
# arguments, runs both, and checks that every path they were given lies in root, once.
# The example builds an event through the platform's extras, which a device may have in an
# adapter of their own: in system mode their flags join pc_flags.
macro(add_platform_host_flags what)
  if(PLATFORM STREQUAL "system")
    if(PLATFORM_HOST_MODULE)
      run("${what}" ${PKG_CONFIG} --cflags --libs ${PLATFORM_HOST_MODULE})
      separate_arguments(host_flags UNIX_COMMAND "${out}")
      list(APPEND pc_flags ${host_flags})
    else()
      list(APPEND pc_flags ${PLATFORM_HOST_LIBRARIES})
    endif()
  endif()
endmacro()

function(check_consumers root what)
  set(example ${SOURCE_DIR}/examples/subscribe.c)
  separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
  separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
  set(work ${WORK_DIR}/consumers)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})

  # pkg-config: wse with its platform alone is enough for a program that frees the subscriptions
  # it gets.
  run("pkg-config against ${what}" ${PKG_CONFIG} --cflags --libs wse)
  separate_arguments(pc_flags UNIX_COMMAND "${out}")
  foreach(flag IN LISTS pc_flags)
    string(REGEX REPLACE "^-[IL]" "" path "${flag}")
    if(path MATCHES "^/")
      string(FIND "${path}" "${root}/" at)
      string(FIND "${path}" "${root}${root}" twice)
      if(NOT at EQUAL 0 OR NOT twice EQUAL -1)
        message(FATAL_ERROR "pkg-config --cflags --libs wse gives ${flag}, not a path of "
                            "${what} ${root}:\n${out}")
      endif()
    endif()
  endforeach()
  if(NOT "-I${root}/usr/include/wse" IN_LIST pc_flags)
    message(FATAL_ERROR "pkg-config against ${what}: no -I${root}/usr/include/wse in\n${out}")
  endif()
  add_platform_host_flags("pkg-config against ${what}")
  run("compiling the example against ${what} through pkg-config"
      ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${c_flags} ${example} ${pc_flags}
      ${linker_flags} -o ${work}/subscribe-pkg-config)
  run_target("the example built against ${what} through pkg-config" ${work}/subscribe-pkg-config)
  check_example_output("the example built against ${what} through pkg-config" "${out}")

  # find_package(wse), with the build's toolchain.
  set(toolchain)
  if(TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
  endif()
  run("configuring a find_package(wse) project against ${what}"
      ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${work}/consumer
      -G ${GENERATOR} ${toolchain} ${ARGN} -DCMAKE_C_COMPILER=${C_COMPILER}
      "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
      -DWSE_EXAMPLE=${example} -DWSE_VERSION=${VERSION}
      "-DPLATFORM_HOST_MODULE=${PLATFORM_HOST_MODULE}"
      "-DPLATFORM_HOST_LIBRARIES=${PLATFORM_HOST_LIBRARIES}")
  file(READ ${work}/consumer/CMakeCache.txt cache)
  string(REGEX MATCH "wse_DIR:PATH=([^\n]*)" _ "${cache}")
  if(NOT CMAKE_MATCH_1 STREQUAL "${root}/usr/${LIBDIR}/cmake/wse")
    message(FATAL_ERROR "find_package(wse) found '${CMAKE_MATCH_1}', not the package in ${root}")
  endif()
  run("building the find_package(wse) project against ${what}"
      ${CMAKE_COMMAND} --build ${work}/consumer)
  run_target("the example built against ${what} through find_package(wse)"
             ${work}/consumer/subscribe)
  check_example_output("the example built against ${what} through find_package(wse)" "${out}")
endfunction()
