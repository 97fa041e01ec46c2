# SPDX-License-Identifier: MIT
# What the checks of the sources (cmake -P scripts) share: reading files into one text, and
# failing with every problem found rather than the first.

# The files' texts, one after another, into the variable out.
function(read_files out)
  set(text "")
  foreach(file IN LISTS ARGN)
    file(READ ${file} part)
    string(APPEND text "${part}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Adds "subject: where" to the list problems when the text in the variable named variable has
# no match for pattern. The text goes by name, since a text holding ";" would arrive as several
# arguments.
function(expect_match subject variable pattern where)
  string(REGEX MATCH "${pattern}" found "${${variable}}")
  if(found STREQUAL "")
    set(problems ${problems} "${subject}: ${where}" PARENT_SCOPE)
  endif()
endfunction()

# Fails with intro and the list problems, one a line, when the list is not empty.
function(fail_on_problems intro)
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${intro}:\n  ${text}")
  endif()
endfunction()
