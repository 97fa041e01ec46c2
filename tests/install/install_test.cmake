# Installs the build into WORK_DIR/prefix and checks the installed tree from a user's side.
# Run by CTest with cmake -P; the variables come from tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
set(example ${SOURCE_DIR}/examples/subscribe.c)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")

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

file(REMOVE_RECURSE ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file
    include/wse/wse.h include/wse/wse-dialects.h include/wse/wse-version.h
    include/wse/platform_event.h
    include/wse/platform_cgi.h
    include/wse/platform_host.h
    ${LIBDIR}/libwse.so ${LIBDIR}/libwse.so.0 ${LIBDIR}/libwse-platform.so
    ${LIBDIR}/pkgconfig/wse.pc
    ${LIBDIR}/cmake/wse/wseConfig.cmake ${LIBDIR}/cmake/wse/wseConfigVersion.cmake
    ${LIBDIR}/cmake/wse/wseTargets.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The man page is built where scdoc is present.
if(MAN_PAGE AND NOT EXISTS ${prefix}/${MAN_PAGE})
  message(FATAL_ERROR "not installed: ${MAN_PAGE}")
endif()

# Programs link the library by its SONAME, and see nothing of it but the wse_ functions.
if(READELF)
  run("readelf" ${READELF} -d ${libdir}/libwse.so)
  if(NOT out MATCHES "Library soname: \\[libwse\\.so\\.0\\]")
    message(FATAL_ERROR "libwse.so has no SONAME libwse.so.0:\n${out}")
  endif()
endif()
run("the exported symbol check" ${CMAKE_COMMAND} -DLIBRARY=${libdir}/libwse.so -DNM=${NM}
    -DHEADER=${prefix}/include/wse/wse.h -DMAP=${SOURCE_DIR}/src/wse.map
    -P ${SOURCE_DIR}/tests/abi/check_exports.cmake)

# pkg-config, as a C user builds: C99, warnings as errors.
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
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
run("compiling the example through pkg-config"
    ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${c_flags} ${example} ${pc_flags}
    ${linker_flags} -o ${WORK_DIR}/subscribe-pkg-config)
set(ENV{LD_LIBRARY_PATH} "${libdir}")
run("the example built through pkg-config" ${WORK_DIR}/subscribe-pkg-config)
check_example_output("the example built through pkg-config" "${out}")

# find_package(wse), as a CMake user builds.
run("configuring a find_package(wse) project"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DWSE_EXAMPLE=${example} -DWSE_VERSION=${VERSION})
run("building the find_package(wse) project" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run("the example built through find_package(wse)" ${WORK_DIR}/consumer/subscribe)
check_example_output("the example built through find_package(wse)" "${out}")

# The installed tool finds the installed libraries by itself.
if(WITH_TOOL)
  unset(ENV{LD_LIBRARY_PATH})
  run("the installed wse-filter" ${prefix}/bin/wse-filter --topic tns1:Device//.)
  string(FIND "${out}" "  1: topic0 = Device (tns1)\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed wse-filter printed:\n${out}")
  endif()
  run("wse-filter --version" ${prefix}/bin/wse-filter --version)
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
check_example_output("README.md" "${readme}")
message(STATUS "installed tree in ${prefix} checked")
