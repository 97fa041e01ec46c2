#include "topic/topic_parse.h"

#include "util/gobject_ptr.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using Node = wse::Ref<Expression>;

bool is_name_char(char c)
{
  return g_ascii_isalnum(c) || c == '_' || c == '.' || c == '-';
}

// The text is rejected when it holds a character outside the level alphabet (so also any byte
// above 127: valid UTF-8 or not), "||", a ":" that does not follow a name character, or a ":" or
// "|" at either end. These are the conditions of the pattern
//   [^a-zA-Z0-9_.\-/\|:]+|[^a-zA-Z0-9_.\-:\|\/]+[a-zA-Z0-9_.\-]*:|[^a-zA-Z0-9_.\-]:|(\|\|)|^:|:$|(\|)$|^(\|)
// that the texts were once matched against, in one pass and without a regular expression.
bool passes_pattern(const char *text)
{
  const char *c = text;
  if (*c == ':' || *c == '|')
    return false;
  char previous = '\0';
  for (; *c != '\0'; previous = *c, ++c) {
    if (is_name_char(*c) || *c == '/')
      continue;
    if (*c == '|') {
      if (previous == '|')
        return false;
    } else if (*c == ':') {
      if (!is_name_char(previous))
        return false;
    } else {
      return false;
    }
  }
  return previous != ':' && previous != '|';
}

bool usable_text(const char *text)
{
  return text != nullptr && *text != '\0' && passes_pattern(text);
}

// Level name spaces of one path, as wse_topic_level_name_spaces() lists them: the text before
// the first ":" of a level, or the one remembered from above; empty and "." levels add
// nothing. Pieces of the path, without copies.
class NameSpaces {
public:
  explicit NameSpaces(std::string_view path)
  {
    std::string_view remembered;
    bool have = false;
    for_each_level(path, [&](std::string_view level) {
      if (level.empty() || level == ".")
        return;
      const std::size_t colon = level.find(':');
      if (colon != std::string_view::npos && colon > 0) {
        remembered = level.substr(0, colon);
        have = true;
      }
      if (have)
        push(remembered);
    });
  }

  // Element k belongs to level k; missing elements count as absent.
  const std::string_view *at(std::size_t k) const
  {
    return k < size_ ? (k < kInline ? &inline_[k] : &more_[k - kInline]) : nullptr;
  }

  // g_strsplit(path, "/"): no level at all in an empty path.
  template <typename Visit> static void for_each_level(std::string_view path, Visit visit)
  {
    if (path.empty())
      return;
    for (;;) {
      const std::size_t slash = path.find('/');
      visit(path.substr(0, slash));
      if (slash == std::string_view::npos)
        return;
      path.remove_prefix(slash + 1);
    }
  }

private:
  void push(std::string_view name_space)
  {
    if (size_ < kInline)
      inline_[size_] = name_space;
    else
      more_.push_back(name_space);
    ++size_;
  }

  static constexpr std::size_t kInline = 8;
  std::string_view inline_[kInline];
  std::vector<std::string_view> more_;
  std::size_t size_ = 0;
};

bool is_word(std::string_view prefix, const char *word)
{
  return word != nullptr && prefix == word;
}

gssize length_of(std::string_view piece)
{
  return static_cast<gssize>(piece.size());
}

// "topic<level>" into buffer, which holds any level number (formatted by hand: the key of
// every level of every path is formed here).
const char *level_key(char (&buffer)[24], int level)
{
  char digits[12];
  int n = 0;
  unsigned value = static_cast<unsigned>(level);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::memcpy(buffer, "topic", 5);
  int i = 5;
  while (n > 0)
    buffer[i++] = digits[--n];
  buffer[i] = '\0';
  return buffer;
}

// The AndOp of one path, or nothing when one of its levels is rejected: a level must not be
// empty, the first must carry a prefix, a prefix (up to the last ":") must be one of the words,
// below the first level only when the vendor's word is declared, and a name must follow it.
Node parse_path(std::string_view path, const char *onvif_prefix, const char *vimo_prefix,
                bool selects_descendants)
{
  const NameSpaces name_spaces(path);
  Node conjunction = Node::take(and_op_new(nullptr));
  char key[24];
  int k = 0;
  bool rejected = false;
  NameSpaces::for_each_level(path, [&](std::string_view level) {
    if (rejected)
      return;
    std::string_view name = level;
    const std::size_t colon = level.rfind(':');
    if (level.empty() || onvif_prefix == nullptr) {
      rejected = true;
    } else if (colon == std::string_view::npos) {
      rejected = k == 0;
    } else if (k != 0 && vimo_prefix == nullptr) {
      rejected = true;
    } else {
      const std::string_view prefix = level.substr(0, colon);
      rejected = !is_word(prefix, onvif_prefix) && !is_word(prefix, vimo_prefix);
      name = level.substr(colon + 1);
      // A prefix with nothing after it names no level: such a tree has no text that reads
      // back as the same tree ("onvif:/.A" would come back as the one level ".A").
      rejected = rejected || name.empty();
    }
    if (rejected)
      return;
    const std::string_view *word = name_spaces.at(static_cast<std::size_t>(k));
    and_op_add_take(conjunction.get(),
                    equal_op_new_sized(level_key(key, k), -1, name.data(), length_of(name),
                                       word != nullptr ? word->data() : nullptr,
                                       word != nullptr ? length_of(*word) : 0));
    ++k;
  });
  if (rejected)
    return Node();
  if (!selects_descendants)
    and_op_add_take(conjunction.get(), not_equal_op_new(level_key(key, k), nullptr, nullptr));
  return conjunction;
}

} // namespace

Expression *wse_topic_parse_concrete_set(const char *text, const char *onvif_prefix,
                                         const char *vimo_prefix)
{
  if (!usable_text(text))
    return nullptr;
  Node disjunction = Node::take(or_op_new(nullptr));
  std::string_view rest = text;
  for (;;) {
    const std::size_t bar = rest.find('|');
    std::string_view path = rest.substr(0, bar);
    constexpr std::string_view kDescendants = "//.";
    const bool selects_descendants = path.size() >= kDescendants.size() &&
                                     path.substr(path.size() - kDescendants.size()) == kDescendants;
    if (selects_descendants)
      path.remove_suffix(kDescendants.size());
    Node conjunction = parse_path(path, onvif_prefix, vimo_prefix, selects_descendants);
    if (!conjunction)
      return nullptr;
    or_op_add_take(disjunction.get(), conjunction.release());
    if (bar == std::string_view::npos)
      break;
    rest.remove_prefix(bar + 1);
  }
  return disjunction.release();
}

Expression *wse_topic_parse_concrete(const char *text, const char *onvif_prefix,
                                     const char *vimo_prefix)
{
  if (!usable_text(text) || std::strchr(text, '|') != nullptr)
    return nullptr;
  return parse_path(text, onvif_prefix, vimo_prefix, false).release();
}

gboolean wse_topic_strip_prefix(char *level, const char *onvif_prefix, const char *vimo_prefix,
                                int level_number)
{
  g_return_val_if_fail(level != nullptr, FALSE);
  char *colon = std::strrchr(level, ':');
  if (colon == nullptr)
    return level_number != 0; // the first level must name its name space
  if (level_number != 0 && vimo_prefix == nullptr)
    return FALSE; // below the first level only a client that declared the vendor space may switch
  std::size_t prefix_length = static_cast<std::size_t>(colon - level);
  auto is_prefix = [&](const char *word) {
    return word != nullptr && std::strlen(word) == prefix_length &&
           std::strncmp(level, word, prefix_length) == 0;
  };
  if (!is_prefix(onvif_prefix) && !is_prefix(vimo_prefix))
    return FALSE;
  std::memmove(level, colon + 1, std::strlen(colon + 1) + 1);
  return TRUE;
}

GSList *wse_topic_level_name_spaces(const char *text)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  GSList *reversed = nullptr;
  wse::GStrvPtr parts(g_strsplit(text, "|", -1));
  for (char **part = parts.get(); *part != nullptr; ++part) {
    wse::GStrvPtr levels(g_strsplit(*part, "/", -1));
    wse::GCharPtr remembered;
    for (char **level = levels.get(); *level != nullptr; ++level) {
      if (**level == '\0' || std::strcmp(*level, ".") == 0)
        continue;
      wse::GCharPtr prefix(wse_topic_segment_prefix(*level));
      if (prefix != nullptr) {
        reversed = g_slist_prepend(reversed, g_strdup(prefix.get()));
        remembered = std::move(prefix);
      } else if (remembered != nullptr) {
        reversed = g_slist_prepend(reversed, g_strdup(remembered.get()));
      }
    }
  }
  return g_slist_reverse(reversed);
}

char *wse_topic_segment_prefix(const char *level)
{
  g_return_val_if_fail(level != nullptr, nullptr);
  const char *colon = std::strchr(level, ':');
  if (colon == nullptr || colon == level)
    return nullptr;
  return g_strndup(level, static_cast<gsize>(colon - level));
}

void wse_topic_free_string_list(GSList *list)
{
  g_slist_free_full(list, g_free);
}
