#include "topic/topic_parse.h"

#include "util/gobject_ptr.h"

#include <cstring>
#include <memory>

namespace {

using Node = wse::Ref<Expression>;

struct StringListDeleter {
  void operator()(GSList *list) const { wse_topic_free_string_list(list); }
};
using StringList = std::unique_ptr<GSList, StringListDeleter>;

// A match anywhere rejects the text: a character outside the level alphabet, a ":" that does
// not follow a name character, "||", or a ":" or "|" at either end.
constexpr char kRejectPattern[] =
    R"re([^a-zA-Z0-9_.\-/\|:]+|[^a-zA-Z0-9_.\-:\|\/]+[a-zA-Z0-9_.\-]*:|[^a-zA-Z0-9_.\-]:|(\|\|)|^:|:$|(\|)$|^(\|))re";

// Compiled on first use and kept for the life of the process; a GRegex may be matched from
// several threads at once.
GRegex *reject_regex()
{
  static GRegex *regex = nullptr;
  if (g_once_init_enter(&regex)) {
    GRegex *compiled = g_regex_new(kRejectPattern, static_cast<GRegexCompileFlags>(0),
                                   static_cast<GRegexMatchFlags>(0), nullptr);
    g_assert(compiled != nullptr);
    g_once_init_leave(&regex, compiled);
  }
  return regex;
}

bool passes_pattern(const char *text)
{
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

// The AndOp of one path, or nothing when one of its levels is rejected.
Node parse_path(const char *path, const char *onvif_prefix, const char *vimo_prefix,
                bool selects_descendants)
{
  StringList name_spaces(wse_topic_level_name_spaces(path));
  wse::GStrvPtr levels(g_strsplit(path, "/", -1));
  Node conjunction = Node::take(and_op_new(nullptr));
  char key[100];
  // Element k of the name-space list belongs to level k, missing elements count as absent.
  GSList *name_space = name_spaces.get();
  int k = 0;
  for (char **level = levels.get(); *level != nullptr; ++level, ++k) {
    if (**level == '\0' || onvif_prefix == nullptr ||
        !wse_topic_strip_prefix(*level, onvif_prefix, vimo_prefix, k))
      return Node();
    // A prefix with nothing after it names no level: such a tree has no text that reads back
    // as the same tree ("onvif:/.A" would come back as the one level ".A").
    if (**level == '\0')
      return Node();
    g_snprintf(key, sizeof key, "topic%d", k);
    const char *word =
        name_space != nullptr ? static_cast<const char *>(name_space->data) : nullptr;
    and_op_add_take(conjunction.get(), equal_op_new(key, *level, word));
    if (name_space != nullptr)
      name_space = name_space->next;
  }
  if (!selects_descendants) {
    g_snprintf(key, sizeof key, "topic%d", k);
    and_op_add_take(conjunction.get(), not_equal_op_new(key, nullptr, nullptr));
  }
  return conjunction;
}

} // namespace

Expression *wse_topic_parse_concrete_set(const char *text, const char *onvif_prefix,
                                         const char *vimo_prefix)
{
  if (!usable_text(text))
    return nullptr;
  wse::GStrvPtr paths(g_strsplit(text, "|", -1));
  Node disjunction = Node::take(or_op_new(nullptr));
  for (char **path = paths.get(); *path != nullptr; ++path) {
    bool selects_descendants = g_str_has_suffix(*path, "//.");
    if (selects_descendants)
      (*path)[std::strlen(*path) - 3] = '\0';
    Node conjunction = parse_path(*path, onvif_prefix, vimo_prefix, selects_descendants);
    if (!conjunction)
      return nullptr;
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
