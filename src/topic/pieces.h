/* SPDX-License-Identifier: MIT */
/* The one splitter of topic texts: paths at "|", levels at "/". */
#ifndef WSE_TOPIC_PIECES_H
#define WSE_TOPIC_PIECES_H

#include <string_view>

namespace wse {

/* The pieces of a text between separators, as g_strsplit cuts them: empty pieces are kept, and
 * an empty text has none. Nothing is copied; each piece is a view into the text. */
class Pieces {
public:
  Pieces(std::string_view text, char separator)
      : rest_(text), separator_(separator), done_(text.empty())
  {
  }

  /* The next piece, FALSE past the last one; *last says whether it was the last. */
  bool next(std::string_view *piece, bool *last = nullptr)
  {
    if (done_)
      return false;
    const std::size_t at = rest_.find(separator_);
    if (at == std::string_view::npos) {
      *piece = rest_;
      done_ = true;
    } else {
      *piece = rest_.substr(0, at);
      rest_.remove_prefix(at + 1);
    }
    if (last != nullptr)
      *last = done_;
    return true;
  }

private:
  std::string_view rest_;
  char separator_;
  bool done_;
};

} // namespace wse

#endif
