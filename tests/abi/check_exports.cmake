# SPDX-License-Identifier: MIT
# Fails unless the library exports exactly the functions that the public headers declare
# WSE_API, and the version script lists exactly those names.
# Usage: cmake -DLIBRARY=<path> -DNM=<nm> "-DHEADERS=<wse.h>;<wse-enum-types.h>" -DMAP=<wse.map>
#        -P check_exports.cmake
# or -DHEADER=<wse.h> of an installed tree, with the headers beside it that it includes.
cmake_minimum_required(VERSION 3.18...3.25)

if(NOT HEADERS)
  file(READ ${HEADER} text)
  get_filename_component(dir ${HEADER} DIRECTORY)
  set(HEADERS ${HEADER})
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${include}")
    if(EXISTS ${dir}/${name})
      list(APPEND HEADERS ${dir}/${name})
    endif()
  endforeach()
endif()

# The declared names: comments and preprocessor lines dropped, then the name before the "(" of
# every declaration that starts with WSE_API.
set(header "")
foreach(file IN LISTS HEADERS)
  file(READ ${file} text)
  string(APPEND header "${text}\n")
endforeach()
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" header "${header}")
string(REGEX REPLACE "\n[ \t]*#[^\n]*" "\n" header "${header}")
string(REGEX MATCHALL "WSE_API[^;(]+\\(" declarations "${header}")
set(declared "")
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\($" _ "${declaration}")
  list(APPEND declared "${CMAKE_MATCH_1}")
endforeach()
list(SORT declared)
list(LENGTH declared declared_count)
if(declared_count EQUAL 0)
  message(FATAL_ERROR "no WSE_API declaration found in ${HEADERS}")
endif()

# The names the version script makes global.
file(READ ${MAP} map)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" map "${map}")
string(REGEX MATCH "global:([^}]*)local:" _ "${map}")
string(REGEX MATCHALL "[^ \t\n;]+" listed "${CMAKE_MATCH_1}")
list(SORT listed)

# The dynamic symbols the library defines.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
set(failures "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "[^ ]* ?([A-Za-z]) (.+)$" _ "${line}")
  if(NOT CMAKE_MATCH_1 STREQUAL "T")
    list(APPEND failures "exported symbol that is no function: ${line}")
  endif()
  list(APPEND exported "${CMAKE_MATCH_2}")
endforeach()
list(SORT exported)

# Every difference named, in both directions.
function(compare what expected actual)
  foreach(name IN LISTS expected)
    if(NOT name IN_LIST actual)
      list(APPEND failures "declared WSE_API but not ${what}: ${name}")
    endif()
  endforeach()
  foreach(name IN LISTS actual)
    if(NOT name IN_LIST expected)
      list(APPEND failures "${what} but not declared WSE_API: ${name}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
compare("exported" "${declared}" "${exported}")
compare("listed in ${MAP}" "${declared}" "${listed}")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "exports differ from the headers:\n  ${text}")
endif()
message(STATUS "${declared_count} functions declared WSE_API, listed and exported, nothing else")
