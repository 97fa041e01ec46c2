// SPDX-License-Identifier: MIT
#include "util/constant_regex.h"

namespace wse {

GRegex *constant_regex_new(const char *pattern)
{
  GError *error = nullptr;
  GRegex *regex = g_regex_new(pattern, GRegexCompileFlags(0), GRegexMatchFlags(0), &error);
  // g_error rather than g_assert_no_error, whose message would put the source's path into the
  // library.
  if (regex == nullptr)
    g_error("the library's pattern %s does not compile: %s", pattern, error->message);
  return regex;
}

} // namespace wse
