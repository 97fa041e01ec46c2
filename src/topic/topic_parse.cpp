// SPDX-License-Identifier: MIT
#include "topic/topic_parse.h"

#include "topic/pieces.h"
#include "util/constant_regex.h"
#include "util/gobject_ptr.h"
#include "util/topic_key.h"

#include <cstring>
#include <string_view>

namespace wse {
namespace {

using Node = wse::Ref<Expression>;

// A match anywhere rejects the text: a character outside the level alphabet, a ":" that does
// not follow a name character, "||", or a ":" or "|" at either end.
constexpr char kRejectPattern[] =
    R"re([^a-zA-Z0-9_.\-/\|:]+|[^a-zA-Z0-9_.\-:\|\/]+[a-zA-Z0-9_.\-]*:|[^a-zA-Z0-9_.\-]:|(\|\|)|^:|:$|(\|)$|^(\|))re";

// Compiled on first use and kept for the life of the process; a GRegex may be matched from
// several threads at once.
GRegex *reject_regex()
{
  static GRegex *const regex = wse::constant_regex_new(kRejectPattern);
  return regex;
}

bool is_name_char(unsigned char c)
{
  return g_ascii_isalnum(c) || c == '_' || c == '.' || c == '-';
}

} // namespace

bool topic_text_plainly_clean(const char *text)
{
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  if (*p == ':' || *p == '|')
    return false;
  unsigned char previous = 0;
  for (; *p != '\0'; previous = *p++) {
    if (is_name_char(*p) || *p == '/')
      continue;
    if (*p == '|' && previous != '|')
      continue;
    if (*p == ':' && is_name_char(previous))
      continue;
    return false;
  }
  return previous != ':' && previous != '|';
}

namespace {

using View = std::string_view;

bool passes_pattern(const char *text)
{
  // Running the pattern costs more than the rest of a parse; a text it plainly finds nothing in
  // skips it, every other text is judged by the pattern itself.
  if (wse::topic_text_plainly_clean(text))
    return true;
  // GLib matches as UTF-8 and finds no match in a text that is not valid UTF-8, which would let
  // bytes above 127 through into level names (and into the ASCII-only URL form).
  if (!g_utf8_validate(text, -1, nullptr))
    return false;
  GError *raw_error = nullptr;
  gboolean matched = g_regex_match_full(reject_regex(), text, -1, 0,
                                        static_cast<GRegexMatchFlags>(0), nullptr, &raw_error);
  wse::GErrorPtr error(raw_error);
  // A text the matcher could not judge is not taken as clean.
  return !matched && error == nullptr;
}

bool usable_text(const char *text)
{
  return text != nullptr && *text != '\0' && passes_pattern(text);
}

// The text before the first ":", or a view without data when there is none or it is empty.
View segment_prefix(View level)
{
  std::size_t colon = level.find(':');
  return colon == View::npos || colon == 0 ? View() : level.substr(0, colon);
}

// The level name-space list of one path, element by element: a level with a prefix gives it,
// a level without repeats the one above (once there is one), empty and "." levels give nothing.
class NameSpaces {
public:
  explicit NameSpaces(View path) : levels_(path, '/') {}

  // The next element, or a view without data past the end of the list.
  View next()
  {
    View level;
    while (levels_.next(&level)) {
      if (level.empty() || level == ".")
        continue;
      View prefix = segment_prefix(level);
      if (prefix.data() != nullptr)
        remembered_ = prefix;
      if (remembered_.data() != nullptr)
        return remembered_;
    }
    return View();
  }

private:
  Pieces levels_;
  View remembered_;
};

// Whether a level's prefix is acceptable for level number k, and the level name after it.
bool strip_prefix(View level, const char *onvif_prefix, const char *vimo_prefix, int k, View *name)
{
  std::size_t colon = level.rfind(':');
  if (colon == View::npos) {
    *name = level;
    return k != 0; // the first level must name its name space
  }
  if (k != 0 && vimo_prefix == nullptr)
    return false; // below the first level only a client that declared the vendor space may switch
  View prefix = level.substr(0, colon);
  if ((onvif_prefix == nullptr || prefix != onvif_prefix) &&
      (vimo_prefix == nullptr || prefix != vimo_prefix))
    return false;
  *name = level.substr(colon + 1);
  return true;
}

gssize view_length(View text)
{
  return static_cast<gssize>(text.size());
}

bool same_field(const char *field, View text)
{
  return field == nullptr ? text.data() == nullptr : text.data() != nullptr && View(field) == text;
}

// Whether the test at a level of an earlier path is the one this level would make.
bool same_level(Expression *earlier, View key, View name, View word)
{
  return IS_EQUAL_OP(earlier) && View(equal_op_get_key(earlier)) == key &&
         same_field(equal_op_get_value(earlier), name) &&
         same_field(equal_op_get_name_space(earlier), word);
}

// Whether the test that ends an earlier path is the one that would end this path.
bool same_end(Expression *earlier, View key)
{
  return IS_NOT_EQUAL_OP(earlier) && View(not_equal_op_get_key(earlier)) == key;
}

// The AndOp of one path, or nothing when one of its levels is rejected. A level whose test the
// previous path of the set has at the same place takes that node: the paths of a set mostly
// share their first levels, and each node saved is a GObject's life less per subscription.
Node parse_path(View path, const char *onvif_prefix, const char *vimo_prefix,
                bool selects_descendants, Expression *previous = nullptr)
{
  NameSpaces name_spaces(path);
  Pieces levels(path, '/');
  Node conjunction = Node::take(and_op_new(nullptr));
  GSList *earlier = previous != nullptr ? and_op_get_children(previous) : nullptr;
  wse::TopicKey key;
  int k = 0;
  // Element k of the name-space list belongs to level k, missing elements count as absent.
  for (View level; levels.next(&level); ++k) {
    View name;
    if (level.empty() || onvif_prefix == nullptr ||
        !strip_prefix(level, onvif_prefix, vimo_prefix, k, &name))
      return Node();
    // A prefix with nothing after it names no level: such a tree has no text that reads back
    // as the same tree ("onvif:/.A" would come back as the one level ".A").
    if (name.empty())
      return Node();
    View word = name_spaces.next();
    const View key_text(key, wse::format_topic_key(key, k));
    Expression *same = nullptr;
    if (earlier != nullptr) {
      auto *test = static_cast<Expression *>(earlier->data);
      if (same_level(test, key_text, name, word))
        same = test;
      earlier = earlier->next;
    }
    if (same != nullptr)
      and_op_add(conjunction.get(), same);
    else
      and_op_add_take(conjunction.get(),
                      equal_op_new_sized(key_text.data(), view_length(key_text), name.data(),
                                         view_length(name), word.data(), view_length(word)));
  }
  if (selects_descendants)
    return conjunction;
  const View key_text(key, wse::format_topic_key(key, k));
  if (earlier != nullptr && same_end(static_cast<Expression *>(earlier->data), key_text))
    and_op_add(conjunction.get(), static_cast<Expression *>(earlier->data));
  else
    and_op_add_take(
        conjunction.get(),
        not_equal_op_new_sized(key_text.data(), view_length(key_text), nullptr, 0, nullptr, 0));
  return conjunction;
}

// What parse_path checks, without building anything: false where it gives nothing, else the
// tests of the path added to *tests.
bool count_path(View path, const char *onvif_prefix, const char *vimo_prefix,
                bool selects_descendants, guint64 *tests)
{
  Pieces levels(path, '/');
  int k = 0;
  for (View level; levels.next(&level); ++k) {
    View name;
    if (level.empty() || onvif_prefix == nullptr ||
        !strip_prefix(level, onvif_prefix, vimo_prefix, k, &name) || name.empty())
      return false;
    ++*tests;
  }
  if (!selects_descendants)
    ++*tests;
  return true;
}

constexpr View kDescendants = "//.";

// Whether a ConcreteSet path ends in "//.", which is then cut off.
bool cut_descendants(View *path)
{
  const bool selects_descendants = path->size() >= kDescendants.size() &&
                                   path->substr(path->size() - kDescendants.size()) == kDescendants;
  if (selects_descendants)
    path->remove_suffix(kDescendants.size());
  return selects_descendants;
}

} // namespace

gboolean wse_topic_count(const char *text, const char *onvif_prefix, const char *vimo_prefix,
                         gboolean concrete_set, guint64 *paths, guint64 *tests)
{
  g_return_val_if_fail(paths != nullptr && tests != nullptr, FALSE);
  *paths = 0;
  *tests = 0;
  if (!usable_text(text))
    return FALSE;
  if (!concrete_set) {
    *paths = 1;
    return std::strchr(text, '|') == nullptr &&
           count_path(text, onvif_prefix, vimo_prefix, false, tests);
  }
  Pieces pieces(text, '|');
  for (View path; pieces.next(&path); ++*paths) {
    const bool selects_descendants = cut_descendants(&path);
    if (!count_path(path, onvif_prefix, vimo_prefix, selects_descendants, tests))
      return FALSE;
  }
  return TRUE;
}

Expression *wse_topic_parse_concrete_set(const char *text, const char *onvif_prefix,
                                         const char *vimo_prefix)
{
  if (!usable_text(text))
    return nullptr;
  Pieces paths(text, '|');
  Node disjunction = Node::take(or_op_new(nullptr));
  Expression *previous = nullptr;
  for (View path; paths.next(&path);) {
    const bool selects_descendants = cut_descendants(&path);
    Node conjunction = parse_path(path, onvif_prefix, vimo_prefix, selects_descendants, previous);
    if (!conjunction)
      return nullptr;
    previous = conjunction.get();
    or_op_add_take(disjunction.get(), conjunction.release());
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
  View name;
  if (!strip_prefix(level, onvif_prefix, vimo_prefix, level_number, &name))
    return FALSE;
  std::memmove(level, name.data(), name.size() + 1);
  return TRUE;
}

GSList *wse_topic_level_name_spaces(const char *text)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  GSList *reversed = nullptr;
  Pieces paths(text, '|');
  for (View path; paths.next(&path);) {
    NameSpaces name_spaces(path);
    for (View word = name_spaces.next(); word.data() != nullptr; word = name_spaces.next())
      reversed = g_slist_prepend(reversed, g_strndup(word.data(), word.size()));
  }
  return g_slist_reverse(reversed);
}

char *wse_topic_segment_prefix(const char *level)
{
  g_return_val_if_fail(level != nullptr, nullptr);
  View prefix = segment_prefix(level);
  return prefix.data() != nullptr ? g_strndup(prefix.data(), prefix.size()) : nullptr;
}

void wse_topic_free_string_list(GSList *list)
{
  g_slist_free_full(list, g_free);
}

} // namespace wse
