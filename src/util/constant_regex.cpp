// SPDX-License-Identifier: MIT
#include "util/constant_regex.h"

namespace wse {

// Turns a pattern into a regex the caller owns, checking the error before returning it.
GRegex *constant_regex_new(const char *pattern)
{
  GError *error = nullptr;
  GRegex *regex = g_regex_new(pattern, GRegexCompileFlags(0), GRegexMatchFlags(0), &error);
  g_assert_no_error(error);
  return regex;
}

} // namespace wse
