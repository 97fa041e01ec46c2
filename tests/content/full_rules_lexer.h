/* SPDX-License-Identifier: MIT */
// The reference scanner of the lexer's tests: every token rule as the language writes it.
#ifndef WSE_TESTS_CONTENT_FULL_RULES_LEXER_H
#define WSE_TESTS_CONTENT_FULL_RULES_LEXER_H

#include <string>
#include <vector>

namespace wse_test {

struct FullRulesToken {
  int code;     // as the lexer's, a cut-off string a FAIL_TO_MATCH_TOKEN
  int position; // offset of its first byte; the end of input at the text's length
  bool operator==(const FullRulesToken &other) const
  {
    return code == other.code && position == other.position;
  }
};

// The tokens of text, the end of input included.
std::vector<FullRulesToken> full_rules_tokens(const std::string &text);

} // namespace wse_test

#endif
