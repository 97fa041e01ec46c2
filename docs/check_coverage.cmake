# SPDX-License-Identifier: MIT
# Fails unless every public symbol is documented, listed on a page of the manual and marked
# with the version that added it. Reads what gtk-doc wrote into WORK; run by CTest with cmake -P.
cmake_minimum_required(VERSION 3.18...3.25)

set(problems "")
foreach(file wse-undocumented.txt wse-unused.txt wse-undeclared.txt xml/api-index-full.xml)
  if(NOT EXISTS ${WORK}/${file})
    message(FATAL_ERROR "${WORK}/${file} is missing: build the target wse-docs first")
  endif()
endforeach()

# The first lines sum up; the names of undocumented and incomplete symbols follow.
file(READ ${WORK}/wse-undocumented.txt undocumented)
if(NOT undocumented MATCHES "\n0 symbols incomplete\\.\n0 not documented\\.\n")
  string(APPEND problems "undocumented or incompletely documented (wse-undocumented.txt):\n"
         "${undocumented}\n")
endif()
# Declared but on no page, and on a page but not declared.
foreach(file wse-unused.txt wse-undeclared.txt)
  file(READ ${WORK}/${file} names)
  string(STRIP "${names}" names)
  if(NOT names STREQUAL "")
    string(APPEND problems "${file}:\n${names}\n")
  endif()
endforeach()

# Every symbol of the full index must be in the index of some version ("Since:" tag).
function(index_symbols file out)
  file(READ ${file} text)
  string(REGEX MATCHALL "<primaryie linkends=\"[^\"]*\"><link linkend=\"[^\"]*\">[^<]*</link>"
         entries "${text}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\">([^<]*)</link>$" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
index_symbols(${WORK}/xml/api-index-full.xml all)
file(GLOB version_indexes ${WORK}/xml/api-index-[0-9]*.xml)
set(with_since "")
foreach(index IN LISTS version_indexes)
  index_symbols(${index} names)
  list(APPEND with_since ${names})
endforeach()
list(LENGTH all count)
if(count EQUAL 0)
  string(APPEND problems "the index of all symbols is empty\n")
endif()
set(without_since ${all})
list(REMOVE_ITEM without_since ${with_since})
if(without_since)
  list(JOIN without_since "\n" names)
  string(APPEND problems "without a Since: tag:\n${names}\n")
endif()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "${count} public symbols documented, each with its Since: version")
