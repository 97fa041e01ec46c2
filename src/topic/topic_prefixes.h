/* SPDX-License-Identifier: MIT */
/* Topic texts as a client wrote them, before they are parsed: the prefixes of their levels
 * rewritten to the library's words "onvif" and "vimo", and the clients' habits that are mended
 * on the text. Purely textual: nothing here validates a text; the parsers do. */
#ifndef WSE_TOPIC_TOPIC_PREFIXES_H
#define WSE_TOPIC_TOPIC_PREFIXES_H

#include <glib.h>

#include <string>
#include <string_view>

namespace wse {

/* Maps a level's prefix (never empty) to the library's word for it, or NULL to keep it. */
class PrefixWords {
public:
  virtual const char *word_of(std::string_view prefix) const = 0;

protected:
  ~PrefixWords() = default;
};

/* The words of a client that declared its prefixes one by one; an absent prefix is an empty
 * view, which no level's prefix equals. */
class DeclaredPrefixes final : public PrefixWords {
public:
  DeclaredPrefixes(std::string_view onvif, std::string_view vimo) : onvif_(onvif), vimo_(vimo) {}
  const char *word_of(std::string_view prefix) const override;

private:
  std::string_view onvif_;
  std::string_view vimo_;
};

/* The bytes of text with its prefixes rewritten, without a terminating NUL: under three times
 * the text's, as a level "p:" and its separator become "onvif:|" at most. Counted in 64 bits,
 * which no text in memory outgrows. */
guint64 topic_rewritten_size(std::string_view text, const PrefixWords &words);
/* Writes text with its prefixes rewritten to out, which holds topic_rewritten_size() bytes and
 * a NUL, and terminates it. Each level "p:name" gives the word of p (or p) and ":", then the
 * name and "/" unless it is its path's last; a name "." gives "/." and an empty one nothing.
 * "//." alone is kept as it is. */
void topic_rewrite_prefixes(char *out, std::string_view text, const PrefixWords &words);

/* The text without white space at its ends and around each "|". */
std::string topic_without_blanks(std::string_view text);
/* Whether a level of text has prefix before its first ":". */
bool topic_uses_prefix(std::string_view text, std::string_view prefix);

} // namespace wse

#endif
