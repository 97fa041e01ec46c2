// SPDX-License-Identifier: MIT
#include "topic/topic_prefixes.h"

#include "topic/pieces.h"
#include "util/blank.h"
#include "wse_config.h"

#include <cstring>

namespace wse {
namespace {

using View = std::string_view;

// The size pass and the writing pass are one walk, so that the size cannot drift from what is
// written: the sink writes only when it has somewhere to write. One function rather than a
// template made twice, since the devices pay for code size.
class Sink {
public:
  explicit Sink(char *out) : out_(out) {}
  void put(View text)
  {
    if (out_ != nullptr)
      std::memcpy(out_ + static_cast<std::size_t>(size_), text.data(), text.size());
    size_ += text.size();
  }
  void put(char c) { put(View(&c, 1)); }
  guint64 size() const { return size_; }

private:
  char *out_;
  guint64 size_ = 0;
};

void rewrite_segment(Sink &sink, View segment, bool last, const PrefixWords &words)
{
  const std::size_t colon = segment.find(':');
  const View name = colon == View::npos ? segment : segment.substr(colon + 1);
  if (colon != View::npos && colon > 0) {
    const View prefix = segment.substr(0, colon);
    const char *word = words.word_of(prefix);
    sink.put(word != nullptr ? View(word) : prefix);
    sink.put(':');
  }
  if (name == ".") {
    sink.put(View("/."));
  } else if (!name.empty()) {
    sink.put(name);
    if (!last)
      sink.put('/');
  }
}

void rewrite(Sink &sink, View text, const PrefixWords &words)
{
  if (text == "//.") {
    sink.put(text);
    return;
  }
  Pieces alternatives(text, '|');
  bool first = true;
  for (View alternative; alternatives.next(&alternative);) {
    if (!first)
      sink.put('|');
    first = false;
    Pieces segments(alternative, '/');
    bool last = false;
    for (View segment; segments.next(&segment, &last);)
      rewrite_segment(sink, segment, last, words);
  }
}

View trimmed(View text)
{
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

} // namespace

const char *DeclaredPrefixes::word_of(View prefix) const
{
  if (prefix == onvif_)
    return WSE_NAME_SPACE_ONVIF;
  if (prefix == vimo_)
    return WSE_NAME_SPACE_VIMO;
  return nullptr;
}

guint64 topic_rewritten_size(View text, const PrefixWords &words)
{
  Sink sink(nullptr);
  rewrite(sink, text, words);
  return sink.size();
}

void topic_rewrite_prefixes(char *out, View text, const PrefixWords &words)
{
  Sink sink(out);
  rewrite(sink, text, words);
  out[static_cast<std::size_t>(sink.size())] = '\0';
}

std::string topic_without_blanks(View text)
{
  std::string out;
  out.reserve(text.size());
  Pieces alternatives(text, '|');
  bool first = true;
  for (View alternative; alternatives.next(&alternative);) {
    if (!first)
      out += '|';
    first = false;
    out += trimmed(alternative);
  }
  return out;
}

bool topic_uses_prefix(View text, View prefix)
{
  Pieces alternatives(text, '|');
  for (View alternative; alternatives.next(&alternative);) {
    Pieces segments(alternative, '/');
    for (View segment; segments.next(&segment);) {
      const std::size_t colon = segment.find(':');
      if (colon != View::npos && segment.substr(0, colon) == prefix)
        return true;
    }
  }
  return false;
}

} // namespace wse
