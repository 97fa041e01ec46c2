/* SPDX-License-Identifier: MIT */
// The bare scanner of the content parsing benchmark.
#ifndef WSE_BENCH_ANCHOR_LEXER_H
#define WSE_BENCH_ANCHOR_LEXER_H

#include <cstddef>

// Scans a copy of text to its end and returns the number of tokens (the end not counted).
std::size_t anchor_lex_count(const char *text, std::size_t length);

#endif
