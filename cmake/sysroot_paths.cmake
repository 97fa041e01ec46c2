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
