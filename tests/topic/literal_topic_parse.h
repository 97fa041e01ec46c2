/* SPDX-License-Identifier: MIT */
// The topic parsers written step by step with whole-string splits and the pattern run on every
// text: the reference the library's parsers are compared with.
#ifndef WSE_TESTS_TOPIC_LITERAL_TOPIC_PARSE_H
#define WSE_TESTS_TOPIC_LITERAL_TOPIC_PARSE_H

#include "topic/topic_parse.h"
#include "util/gobject_ptr.h"

#include <cstring>
#include <memory>

namespace wse_test {

using wse::and_op_new;
using wse::equal_op_new;
using wse::Expression;
using wse::not_equal_op_new;
using wse::or_op_new;
using wse::wse_topic_free_string_list;

// Parses topic expressions into expression trees in the plainest way. A text first has to pass
// literal_usable; a concrete set is then cut at each bar and its paths are parsed one by one,
// while a concrete expression is a single path. literal_parse_path collects the name spaces while
// the prefixes are still in the text, strips them from its own copies of the levels, and adds one
// equality per level. The caller owns the returned tree, and null means that the text was refused.
inline constexpr char kLiteralRejectPattern[] =
    R"re([^a-zA-Z0-9_.\-/\|:]+|[^a-zA-Z0-9_.\-:\|\/]+[a-zA-Z0-9_.\-]*:|[^a-zA-Z0-9_.\-]:|(\|\|)|^:|:$|(\|)$|^(\|))re";

// Whether the rejection pattern matches anywhere in a valid UTF-8 text.
inline bool literal_pattern_matches(const char *text)
{
  // Compiled on the first call and kept for the life of the process.
  static GRegex *const regex =
      g_regex_new(kLiteralRejectPattern, GRegexCompileFlags(0), GRegexMatchFlags(0), nullptr);
  return g_regex_match(regex, text, GRegexMatchFlags(0), nullptr);
}

inline bool literal_usable(const char *text)
{
  // The order matters: the pointer is tested before it is read, and UTF-8 is checked before
  // matching, because GRegex expects valid UTF-8 here.
  return text != nullptr && *text != '\0' && g_utf8_validate(text, -1, nullptr) &&
         !literal_pattern_matches(text);
}

inline char *literal_segment_prefix(const char *level)
{
  const char *colon = std::strchr(level, ':');
  if (colon == nullptr || colon == level)
    return nullptr;
  return g_strndup(level, static_cast<gsize>(colon - level));
}

inline GSList *literal_level_name_spaces(const char *text)
{
  GSList *reversed = nullptr;
  wse::GStrvPtr parts(g_strsplit(text, "|", -1));
  for (char **part = parts.get(); *part != nullptr; ++part) {
    wse::GStrvPtr levels(g_strsplit(*part, "/", -1));
    // Starts empty for each path, so a prefix is not carried across a bar.
    wse::GCharPtr remembered;
    for (char **level = levels.get(); *level != nullptr; ++level) {
      // These levels add no entry. In "onvif:A/." the list has one name space for two levels, and
      // the dot level ends up with none.
      if (**level == '\0' || std::strcmp(*level, ".") == 0)
        continue;
      wse::GCharPtr prefix(literal_segment_prefix(*level));
      if (prefix != nullptr) {
        reversed = g_slist_prepend(reversed, g_strdup(prefix.get()));
        // Moved only after the copy above, since the move leaves prefix empty. Levels without a
        // prefix then inherit it: "onvif:A/B/vimo:C" gives onvif, onvif, vimo.
        remembered = std::move(prefix);
      } else if (remembered != nullptr) {
        reversed = g_slist_prepend(reversed, g_strdup(remembered.get()));
      }
    }
  }
  return g_slist_reverse(reversed);
}

inline bool literal_strip_prefix(char *level, const char *onvif_prefix, const char *vimo_prefix,
                                 int level_number)
{
  char *colon = std::strrchr(level, ':');
  // The first level must have a prefix; a lower level without one is accepted as it stands.
  if (colon == nullptr)
    return level_number != 0;
  // Without a vimo prefix, a prefix below the first level is refused, even the onvif one.
  if (level_number != 0 && vimo_prefix == nullptr)
    return false;
  std::size_t prefix_length = static_cast<std::size_t>(colon - level);
  auto is_prefix = [&](const char *word) {
    return word != nullptr && std::strlen(word) == prefix_length &&
           std::strncmp(level, word, prefix_length) == 0;
  };
  if (!is_prefix(onvif_prefix) && !is_prefix(vimo_prefix))
    return false;
  // Source and target overlap, hence memmove; the extra byte moves the terminator.
  std::memmove(level, colon + 1, std::strlen(colon + 1) + 1);
  return true;
}

inline Expression *literal_parse_path(const char *path, const char *onvif_prefix,
                                      const char *vimo_prefix, bool selects_descendants)
{
  using Node = wse::Ref<Expression>;
  std::unique_ptr<GSList, void (*)(GSList *)> name_spaces(literal_level_name_spaces(path),
                                                          wse_topic_free_string_list);
  // An empty path splits into no levels at all, so the loop is skipped and k stays 0.
  wse::GStrvPtr levels(g_strsplit(path, "/", -1));
  Node conjunction = Node::take(and_op_new(nullptr));
  char key[100];
  GSList *name_space = name_spaces.get();
  int k = 0;
  for (char **level = levels.get(); *level != nullptr; ++level, ++k) {
    // The name is tested again after stripping, because "onvif:" leaves nothing behind its prefix.
    if (**level == '\0' || onvif_prefix == nullptr ||
        !literal_strip_prefix(*level, onvif_prefix, vimo_prefix, k) || **level == '\0')
      return nullptr;
    g_snprintf(key, sizeof key, "topic%d", k);
    const char *word =
        name_space != nullptr ? static_cast<const char *>(name_space->data) : nullptr;
    and_op_add_take(conjunction.get(), equal_op_new(key, *level, word));
    if (name_space != nullptr)
      name_space = name_space->next;
  }
  // k is now the number of levels. For "onvif:A/B" the added test is on topic2, which must be
  // absent.
  if (!selects_descendants) {
    g_snprintf(key, sizeof key, "topic%d", k);
    and_op_add_take(conjunction.get(), not_equal_op_new(key, nullptr, nullptr));
  }
  return conjunction.release();
}

inline Expression *literal_parse_concrete_set(const char *text, const char *onvif_prefix,
                                              const char *vimo_prefix)
{
  using Node = wse::Ref<Expression>;
  if (!literal_usable(text))
    return nullptr;
  wse::GStrvPtr paths(g_strsplit(text, "|", -1));
  Node disjunction = Node::take(or_op_new(nullptr));
  for (char **path = paths.get(); *path != nullptr; ++path) {
    bool selects_descendants = g_str_has_suffix(*path, "//.");
    // Cuts the three characters of "//." from the split copy. "//." alone becomes an empty path
    // and so a conjunction without tests.
    if (selects_descendants)
      (*path)[std::strlen(*path) - 3] = '\0';
    Expression *conjunction =
        literal_parse_path(*path, onvif_prefix, vimo_prefix, selects_descendants);
    // One refused path fails the whole set; the smart pointers release what was built so far.
    if (conjunction == nullptr)
      return nullptr;
    or_op_add_take(disjunction.get(), conjunction);
  }
  return disjunction.release();
}

inline Expression *literal_parse_concrete(const char *text, const char *onvif_prefix,
                                          const char *vimo_prefix)
{
  // The pattern lets a single bar between two paths through, so it is refused here.
  if (!literal_usable(text) || std::strchr(text, '|') != nullptr)
    return nullptr;
  return literal_parse_path(text, onvif_prefix, vimo_prefix, false);
}

} // namespace wse_test

#endif
