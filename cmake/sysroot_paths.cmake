# SPDX-License-Identifier: MIT
# wse_sysroot_relative(<out> <path>): for an absolute path inside CMAKE_SYSROOT, the same path as
# the device sees it ("/usr/lib/libx.so"); otherwise empty. What the installed wse.pc and CMake
# package say of an SDK's files is written so, and the consumer's own sysroot is put in front
# again: pkg-config does that for -I and -L itself, and ${pc_sysrootdir} and CMAKE_SYSROOT do it
# for the rest. Absolute paths of the staging tree would otherwise be doubled, or wrong on the
# next machine.
function(wse_sysroot_relative out path)
  set(result "")
  if(CMAKE_SYSROOT AND IS_ABSOLUTE "${path}")
    string(REGEX REPLACE "/+$" "" root "${CMAKE_SYSROOT}")
    string(LENGTH "${root}" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    string(SUBSTRING "${path}" ${length} -1 tail)
    if(root AND head STREQUAL root AND tail MATCHES "^/.")
      set(result "${tail}")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# wse_runpath_dirs(<out> <dir>...): of the library directories given, those that a RUNPATH must
# name for the loader to find their libraries, as the device sees them: none that lies in the
# loader's own paths (/lib, /usr/lib and their 64 and multiarch directories, where a firmware
# image has its libraries) or among the compiler's, so that a firmware build adds no RUNPATH.
function(wse_runpath_dirs out)
  set(result)
  foreach(dir IN LISTS ARGN)
    string(REGEX REPLACE "(.)/+$" "\\1" dir "${dir}")
    if(dir IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
      continue()
    endif()
    wse_sysroot_relative(relative "${dir}")
    if(relative)
      set(dir "${relative}")
    endif()
    if(NOT dir MATCHES "^/(usr/)?lib(64|/${CMAKE_LIBRARY_ARCHITECTURE})?$")
      list(APPEND result "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
