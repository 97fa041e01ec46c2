# SPDX-License-Identifier: MIT
# Fails unless a token or a rule of the ItemFilter grammar is in every place that lists them:
# each token of grammar.y is returned by the lexer and by the full rules lexer of the tests; each word of the language is in the content fuzz target's dictionary; the
# productions of the reference's ItemFilter page are the grammar's, alternative for alternative;
# and every action of the grammar has the one shape { CHECK(...); }.
# Usage: cmake -DSOURCE_DIR=<source> -P check_tokens.cmake
cmake_minimum_required(VERSION 3.18...3.25)

file(READ ${SOURCE_DIR}/src/content/grammar.y grammar)
file(READ ${SOURCE_DIR}/src/content/lexer.l lexer)
file(READ ${SOURCE_DIR}/tests/content/full_rules_lexer.l full_rules)
file(READ ${SOURCE_DIR}/fuzz/dict/content.dict dictionary)
file(READ ${SOURCE_DIR}/docs/item-filter.xml page)
# ";" separates CMake's list elements, and "[" and "]" group them: none of the texts needs them
# as themselves.
foreach(text grammar lexer full_rules dictionary page)
  string(REPLACE ";" "`S`" ${text} "${${text}}")
  string(REPLACE "[" "`L`" ${text} "${${text}}")
  string(REPLACE "]" "`R`" ${text} "${${text}}")
endforeach()

set(problems "")

# %token NAME "word", or %token <type> NAME; the end of input also gives its code.
string(REGEX MATCHALL "\n%token[^\n]*" tokens "${grammar}")
list(LENGTH tokens count)
if(count LESS 10)
  message(FATAL_ERROR "found only ${count} tokens in src/content/grammar.y")
endif()
foreach(token IN LISTS tokens)
  if(NOT token MATCHES "^\n%token (<[a-z]+> )?([A-Z_]+)( 0)?( \"([^\"]*)\")?$")
    list(APPEND problems "unexpected token declaration in grammar.y:${token}")
    continue()
  endif()
  set(name ${CMAKE_MATCH_2})
  set(word "${CMAKE_MATCH_5}")
  string(FIND "${lexer}" "TOKEN(${name})" at)
  if(at EQUAL -1)
    list(APPEND problems "${name}: src/content/lexer.l never returns TOKEN(${name})")
  endif()
  string(FIND "${full_rules}" "return WSE_CONTENT_TOKEN_${name}`S`" at)
  if(at EQUAL -1)
    list(APPEND problems
         "${name}: tests/content/full_rules_lexer.l never returns WSE_CONTENT_TOKEN_${name}")
  endif()
  if(NOT word STREQUAL "" AND NOT word STREQUAL "$end")
    string(FIND "${dictionary}" "\n\"${word}\"\n" at)
    if(at EQUAL -1)
      list(APPEND problems "${name}: \"${word}\" is not in fuzz/dict/content.dict")
    endif()
  endif()
endforeach()

# The rules, without comments and actions, as the page writes them: name ::= a | b.
string(REGEX MATCH "\n%%\n(.*)\n%%" _ "${grammar}")
set(rules "${CMAKE_MATCH_1}")
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" rules "${rules}")
string(REGEX MATCHALL "{[^}\n]*}" actions "${rules}")
foreach(action IN LISTS actions)
  if(NOT action MATCHES "^{ CHECK\\(.*\\)`S` }$")
    list(APPEND problems "an action of grammar.y is not { CHECK(...)`S` }: ${action}")
  endif()
endforeach()
string(REGEX REPLACE "{[^}\n]*}" "" rules "${rules}")
string(REGEX REPLACE "\n[ \t]*`S`[ \t]*\n" "\n\n" rules "${rules}")
string(REGEX REPLACE "(^|\n)([a-z_]+):" "\\1\\2 ::=" rules "${rules}")
string(REGEX REPLACE "[ \t\n]+" " " rules "${rules}")
string(REGEX REPLACE "^ *start ::= [a-z_]+ " "" rules "${rules}")
string(STRIP "${rules}" rules)

string(REGEX MATCH "<programlisting>([^<]*)</programlisting>" _ "${page}")
string(REGEX REPLACE "[ \t\n]+" " " productions "${CMAKE_MATCH_1}")
string(STRIP "${productions}" productions)
if(NOT productions STREQUAL rules)
  list(APPEND problems "the productions of docs/item-filter.xml are not those of grammar.y:\n"
       "    page:    ${productions}\n    grammar: ${rules}")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  string(REPLACE "`S`" ";" text "${text}")
  string(REPLACE "`L`" "[" text "${text}")
  string(REPLACE "`R`" "]" text "${text}")
  message(FATAL_ERROR "the ItemFilter grammar and the places that list it differ:\n  ${text}")
endif()
message(STATUS "${count} tokens and the grammar's productions are in every place")
