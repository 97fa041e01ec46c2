/* SPDX-License-Identifier: MIT */
/* White space as XML has it, which is what a client's entries carry around their text. */
#ifndef WSE_UTIL_BLANK_H
#define WSE_UTIL_BLANK_H

#include <string_view>

namespace wse {

inline bool is_blank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool is_blank_text(std::string_view text)
{
  for (char c : text)
    if (!is_blank(c))
      return false;
  return true;
}

} // namespace wse

#endif
