# SPDX-License-Identifier: MIT
# Fails unless the README's table of build options has a row for every option and cache
# variable that the build files declare, with its default.
# Usage: cmake -DSOURCE_DIR=<source> -P check_options.cmake
cmake_minimum_required(VERSION 3.18...3.25)

file(GLOB_RECURSE build_files ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/*/CMakeLists.txt
                              ${SOURCE_DIR}/cmake/*.cmake)
list(FILTER build_files EXCLUDE REGEX "^${SOURCE_DIR}/build/")
set(declared)
foreach(file IN LISTS build_files)
  file(READ ${file} text)
  string(REGEX MATCHALL "(^|\n)[ \t]*option\\([A-Z_]+" options "${text}")
  string(REGEX MATCHALL "(^|\n)[ \t]*set\\([A-Z_]+[^)]*CACHE (STRING|BOOL|PATH)" cached "${text}")
  foreach(entry IN LISTS options cached)
    string(REGEX REPLACE "^[\n \t]*(option|set)\\(([A-Z_]+).*$" "\\2" name "${entry}")
    list(APPEND declared ${name})
  endforeach()
endforeach()
# The toolchain file's pkg-config of the target is the toolchain's, not an option of wse.
list(REMOVE_ITEM declared PKG_CONFIG_EXECUTABLE)
list(REMOVE_DUPLICATES declared)
list(LENGTH declared count)
if(count LESS 10)
  message(FATAL_ERROR "found only ${count} options in the build files: ${declared}")
endif()

# A row names its variables in the first column and gives a default in the second.
file(STRINGS ${SOURCE_DIR}/README.md rows REGEX "^\\| `[A-Z_]+`")
set(missing)
foreach(name IN LISTS declared)
  set(found OFF)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\|([^|]*)\\|([^|]*)\\|" _ "${row}")
    string(STRIP "${CMAKE_MATCH_2}" default)
    if(CMAKE_MATCH_1 MATCHES "`${name}`" AND NOT default STREQUAL "")
      set(found ON)
    endif()
  endforeach()
  if(NOT found)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "README.md's table of build options has no row with a default for: "
                      "${missing}")
endif()
message(STATUS "README.md lists all ${count} options: ${declared}")
