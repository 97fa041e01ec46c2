// SPDX-License-Identifier: MIT
#include "filter/filter.h"

#include "content/content_filter.h"
#include "platform_cgi.h"
#include "expression/expression.h"
#include "topic/topic_filter.h"
#include "topic/topic_prefixes.h"
#include "util/blank.h"
#include "util/error.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using wse::wse_content_filter_new;
using wse::wse_topic_filter_new;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

// Appends at the remembered end of a list: a client may send any number of entries.
void append(GSList **list, GSList **last, gpointer entry)
{
  // The new link is a list of one. A null last means the list is empty, so both pointers must
  // always be updated together.
  GSList *link = g_slist_prepend(nullptr, entry);
  if (*last != nullptr)
    (*last)->next = link;
  else
    *list = link;
  *last = link;
}

// An entry whose rewritten text would not fit in memory (a text of over a third of it, which
// only raised bounds let through) leaves the filter without it: every conversion then fails.
void append_topic_entry(WseFilter *filter, WseTopicFilter *entry)
{
  if (entry == nullptr)
    wse::wse_filter_refuse(filter, "a topic expression does not fit in memory");
  else
    append(&filter->topic_filters, &filter->topic_last, entry);
}

// A dialect of the library's own costs its entry a few bytes, bounded with the entries; any
// other is the client's text, copied into the entry, so it counts like one.
bool is_own_dialect(const char *dialect)
{
  for (const char *own : {WSE_DIALECT_CONCRETE_SET, WSE_DIALECT_CONCRETE, WSE_DIALECT_ITEM_FILTER,
                          WSE_DIALECT_ITEM_FILTER_URLENCODED})
    if (strcmp(dialect, own) == 0)
      return true;
  return false;
}

// Adds the bytes of a string the client passed to the filter's count, reading it no further
// than one byte past the bound; returns its length, which is exact while the filter is within
// the bound.
std::size_t count_bytes(WseFilter *filter, const char *text)
{
  if (filter->text_bytes > filter->bounds.filter_bytes)
    return 0;
  const std::size_t length =
      strnlen(text, static_cast<std::size_t>(filter->bounds.filter_bytes - filter->text_bytes + 1));
  filter->text_bytes += length;
  return length;
}

// Counts one more entry of the text; its length when the filter is still within the bounds and
// keeps it, nothing otherwise. The text is read no further than the bound on bytes, whatever
// its length.
std::optional<std::size_t> count_entry(WseFilter *filter, const char *dialect, const char *text)
{
  if (filter->text_bytes > filter->bounds.filter_bytes ||
      filter->entries >= filter->bounds.entries) {
    filter->entries = filter->bounds.entries + 1;
    return std::nullopt;
  }
  ++filter->entries;
  const std::size_t length = count_bytes(filter, text);
  if (dialect != nullptr && !is_own_dialect(dialect))
    count_bytes(filter, dialect);
  if (filter->text_bytes > filter->bounds.filter_bytes)
    return std::nullopt;
  return length;
}

// A prefix the client declared, measured once for the whole expression; an absent one is an
// empty view. It is the client's text and counts like it; the library's own word, with which
// the URL form declares both name spaces, costs an entry a few bytes, as its own dialects do.
std::string_view count_prefix(WseFilter *filter, const char *prefix, const char *word)
{
  if (prefix == nullptr)
    return {};
  const std::string_view own(word);
  if (std::strncmp(prefix, own.data(), own.size() + 1) == 0)
    return own;
  return {prefix, count_bytes(filter, prefix)};
}

} // namespace

namespace wse {

void wse_filter_refuse(WseFilter *filter, const char *refused)
{
  if (filter->refused == nullptr)
    filter->refused = refused;
}

gboolean wse_filter_check_size(const WseFilter *filter, GError **error)
{
  if (filter->refused != nullptr) {
    wse_set_error(error, WSE_ERROR_FAILED, "the filter lacks an entry: %s", filter->refused);
    return FALSE;
  }
  if (filter->text_bytes > filter->bounds.filter_bytes) {
    set_too_complex(error, filter->bounds, WSE_LIMIT_FILTER_BYTES);
    return FALSE;
  }
  if (filter->entries > filter->bounds.entries) {
    set_too_complex(error, filter->bounds, WSE_LIMIT_ENTRIES);
    return FALSE;
  }
  return TRUE;
}

gboolean wse_filter_topic_tests_exceed(const WseFilter *filter)
{
  // A path's tests take a byte each but its closing one, which the "|" before the next path
  // pays for: an entry holds at most one test more than its text has bytes.
  const guint64 bound = filter->bounds.tests;
  guint64 most = 0;
  for (GSList *l = filter->topic_filters; l != nullptr && most <= bound; l = l->next) {
    const char *text = static_cast<const WseTopicFilter *>(l->data)->expression;
    most += (text != nullptr ? strnlen(text, bound + 1) : 0) + 1;
  }
  if (most <= bound)
    return FALSE;
  guint64 tests = 0;
  for (GSList *l = filter->topic_filters; l != nullptr && tests <= bound; l = l->next)
    tests += wse::wse_topic_filter_tests(static_cast<const WseTopicFilter *>(l->data));
  return tests > bound;
}

} // namespace wse

WseFilter *wse_filter_new(void) noexcept
{
  return wse_filter_new_with_limits(nullptr);
}

WseFilter *wse_filter_new_with_limits(const WseLimits *limits) noexcept
{
  WseFilter *filter = g_new0(WseFilter, 1);
  filter->bounds = limits != nullptr ? limits->bounds : wse::kDefaultBounds;
  return filter;
}

void wse_filter_free(WseFilter *filter) noexcept
{
  g_return_if_fail(filter != nullptr);
  // Each entry is freed together with its link. The last pointers point into these lists and need
  // no freeing of their own.
  g_slist_free_full(filter->topic_filters, [](gpointer entry) {
    wse_topic_filter_free(static_cast<WseTopicFilter *>(entry));
  });
  g_slist_free_full(filter->content_filters, [](gpointer entry) {
    wse_content_filter_free(static_cast<WseContentFilter *>(entry));
  });
  g_free(filter);
}

void wse_filter_add_topic_expression(WseFilter *filter, const char *onvif_prefix,
                                     const char *vimo_prefix, const char *dialect,
                                     const char *expression) noexcept
{
  g_return_if_fail(filter != nullptr);
  // Marked before the check, which a build may leave out.
  if (expression == nullptr)
    wse::wse_filter_refuse(filter,
                           "wse_filter_add_topic_expression() was refused a NULL expression");
  g_return_if_fail(expression != nullptr);
  const std::optional<std::size_t> length = count_entry(filter, dialect, expression);
  if (!length)
    return;
  // Counted before anything else reads them: an add past the bound only measures. Within it,
  // the rewriting compares a level with a prefix no further than the level goes, so its cost
  // is linear in the text.
  const std::string_view onvif = count_prefix(filter, onvif_prefix, WSE_NAME_SPACE_ONVIF);
  const std::string_view vimo = count_prefix(filter, vimo_prefix, WSE_NAME_SPACE_VIMO);
  if (filter->text_bytes > filter->bounds.filter_bytes)
    return;
  WseTopicFilter *entry = wse::wse_topic_filter_new_rewritten(
      onvif_prefix != nullptr, vimo_prefix != nullptr, dialect,
      std::string_view(expression, *length), wse::DeclaredPrefixes(onvif, vimo));
  append_topic_entry(filter, entry);
}

namespace wse {

void wse_filter_append_content_entry(WseFilter *filter, WseContentFilter *entry)
{
  // Goes around count_entry, so neither entries nor text_bytes changes.
  append(&filter->content_filters, &filter->content_last, entry);
}

} // namespace wse

void wse_filter_add_message_content(WseFilter *filter, const char *dialect,
                                    const char *text) noexcept
{
  g_return_if_fail(filter != nullptr);
  if (text == nullptr)
    wse::wse_filter_refuse(filter, "wse_filter_add_message_content() was refused a NULL text");
  g_return_if_fail(text != nullptr);
  if (!count_entry(filter, dialect, text))
    return;
  append(&filter->content_filters, &filter->content_last, wse_content_filter_new(dialect, text));
}

namespace wse {

gboolean wse_filter_check_node_types(GError **error)
{
  // Null means that no name was taken; otherwise this is the type name that goes into the message.
  const char *taken = expression_types_unregistered();
  if (taken == nullptr)
    return TRUE;
  wse_set_error(error, WSE_ERROR_FAILED, "failed to register type '%s': the name is taken", taken);
  return FALSE;
}

} // namespace wse

namespace {

bool is_name_space(const char *uri, const char *own)
{
  return uri != nullptr && std::strncmp(uri, own, std::strlen(own) + 1) == 0;
}

// The prefixes that the bindings in scope bind to the two name spaces, each mapped to its word.
// Only those prefixes are measured and counted; any other binding is read no further than the
// longest of them, to tell whether it shadows one. Linear in what is read: one hash look-up per
// binding and per level.
class ScopePrefixes final : public wse::PrefixWords {
public:
  // FALSE when the prefixes took the filter past its bound on bytes.
  bool collect(WseFilter *filter, const WseNameSpaceBinding *bindings, gsize n_bindings)
  {
    std::size_t longest = 0;
    for (gsize i = 0; i < n_bindings; ++i) {
      const char *word = word_of_binding(bindings[i]);
      if (word == nullptr)
        continue;
      const std::string_view counted(bindings[i].prefix, count_bytes(filter, bindings[i].prefix));
      if (filter->text_bytes > filter->bounds.filter_bytes)
        return false;
      candidates_.insert(counted);
      longest = std::max(longest, counted.size());
    }
    if (candidates_.empty())
      return true;
    // The first binding of a candidate prefix decides it, whatever it binds the prefix to.
    for (gsize i = 0; i < n_bindings; ++i) {
      const char *prefix = bindings[i].prefix;
      if (prefix == nullptr)
        continue;
      auto found = candidates_.find(std::string_view(prefix, strnlen(prefix, longest + 1)));
      if (found == candidates_.end() || decided_.count(*found) != 0)
        continue;
      decided_.insert(*found);
      if (const char *word = word_of_binding(bindings[i]))
        add(*found, word);
    }
    return true;
  }
  void add(std::string_view prefix, const char *word)
  {
    words_.emplace(prefix, word);
    onvif_ = onvif_ || word == std::string_view(WSE_NAME_SPACE_ONVIF);
    vimo_ = vimo_ || word == std::string_view(WSE_NAME_SPACE_VIMO);
  }
  const char *word_of(std::string_view prefix) const override
  {
    if (words_.empty())
      return nullptr;
    auto found = words_.find(prefix);
    return found != words_.end() ? found->second : nullptr;
  }
  bool onvif() const { return onvif_; }
  bool vimo() const { return vimo_; }

private:
  static const char *word_of_binding(const WseNameSpaceBinding &binding)
  {
    if (binding.prefix == nullptr || *binding.prefix == '\0')
      return nullptr;
    if (is_name_space(binding.uri, WSE_TOPIC_NAME_SPACE_ONVIF))
      return WSE_NAME_SPACE_ONVIF;
    if (is_name_space(binding.uri, WSE_TOPIC_NAME_SPACE_VENDOR))
      return WSE_NAME_SPACE_VIMO;
    return nullptr;
  }

  std::unordered_set<std::string_view> candidates_;
  std::unordered_set<std::string_view> decided_;
  std::unordered_map<std::string_view, const char *> words_;
  bool onvif_ = false;
  bool vimo_ = false;
};

// The start of an add with habits: the dialect the entry gets (the client's, or the usual one
// for a client that gives none) and the entry counted; nothing when the filter keeps no more.
struct CountedEntry {
  const char *dialect;
  std::string_view text;
};

std::optional<CountedEntry> count_mended_entry(WseFilter *filter, const char *dialect,
                                               const char *usual, const char *text,
                                               WseHabits habits, guint &mended)
{
  const char *own_dialect = dialect;
  if ((habits & WSE_HABIT_NO_DIALECT) != 0 && (dialect == nullptr || *dialect == '\0')) {
    mended |= WSE_HABIT_NO_DIALECT;
    own_dialect = usual;
  }
  const std::optional<std::size_t> length =
      count_entry(filter, own_dialect == dialect ? dialect : nullptr, text);
  if (!length)
    return std::nullopt;
  return CountedEntry{own_dialect, std::string_view(text, *length)};
}

// An empty entry left out: counted as given, kept as nothing.
bool leave_out(WseFilter *filter, std::string_view text, WseHabits habits, guint &mended)
{
  if ((habits & WSE_HABIT_EMPTY) == 0 || !wse::is_blank_text(text))
    return false;
  --filter->entries;
  // Nothing else of an entry left out matters.
  mended = WSE_HABIT_EMPTY;
  return true;
}

} // namespace

void wse_filter_add_topic_expression_in_scope(WseFilter *filter, const char *dialect,
                                              const char *expression,
                                              const WseNameSpaceBinding *bindings, gsize n_bindings,
                                              WseHabits habits, WseHabits *mended) noexcept
{
  if (mended != nullptr)
    *mended = WSE_HABIT_NONE;
  g_return_if_fail(filter != nullptr);
  if (expression == nullptr)
    wse::wse_filter_refuse(filter, "wse_filter_add_topic_expression_in_scope() was refused a "
                                   "NULL expression");
  else if (bindings == nullptr && n_bindings > 0)
    wse::wse_filter_refuse(filter, "wse_filter_add_topic_expression_in_scope() was refused NULL "
                                   "bindings");
  g_return_if_fail(expression != nullptr);
  g_return_if_fail(bindings != nullptr || n_bindings == 0);

  guint done = WSE_HABIT_NONE;
  const std::optional<CountedEntry> counted =
      count_mended_entry(filter, dialect, WSE_DIALECT_CONCRETE_SET, expression, habits, done);
  if (!counted)
    return;
  const char *own_dialect = counted->dialect;
  std::string_view text = counted->text;
  if (leave_out(filter, text, habits, done)) {
    if (mended != nullptr)
      *mended = static_cast<WseHabits>(done);
    return;
  }
  std::string without;
  if ((habits & WSE_HABIT_BLANKS) != 0) {
    without = wse::topic_without_blanks(text);
    if (without.size() != text.size())
      done |= WSE_HABIT_BLANKS;
    text = without;
  }
  ScopePrefixes scope;
  if (!scope.collect(filter, bindings, n_bindings))
    return;
  if ((habits & WSE_HABIT_UNBOUND_TNS1) != 0 && wse::topic_uses_prefix(text, "tns1")) {
    bool bound = false;
    for (gsize i = 0; i < n_bindings && !bound; ++i)
      bound = bindings[i].prefix != nullptr && std::strncmp(bindings[i].prefix, "tns1", 5) == 0;
    if (!bound) {
      scope.add("tns1", WSE_NAME_SPACE_ONVIF);
      done |= WSE_HABIT_UNBOUND_TNS1;
    }
  }
  WseTopicFilter *entry =
      wse::wse_topic_filter_new_rewritten(scope.onvif(), scope.vimo(), own_dialect, text, scope);
  append_topic_entry(filter, entry);
  if (mended != nullptr)
    *mended = static_cast<WseHabits>(done);
}

void wse_filter_add_message_content_full(WseFilter *filter, const char *dialect, const char *text,
                                         WseHabits habits, WseHabits *mended) noexcept
{
  if (mended != nullptr)
    *mended = WSE_HABIT_NONE;
  g_return_if_fail(filter != nullptr);
  if (text == nullptr)
    wse::wse_filter_refuse(filter, "wse_filter_add_message_content_full() was refused a NULL "
                                   "text");
  g_return_if_fail(text != nullptr);

  guint done = WSE_HABIT_NONE;
  const std::optional<CountedEntry> counted =
      count_mended_entry(filter, dialect, WSE_DIALECT_ITEM_FILTER, text, habits, done);
  if (!counted)
    return;
  const char *own_dialect = counted->dialect;
  const std::string_view given = counted->text;
  WseContentFilter *entry = nullptr;
  if (leave_out(filter, given, habits, done)) {
  } else if ((habits & WSE_HABIT_SINGLE_QUOTES) == 0) {
    entry = wse_content_filter_new(own_dialect, text);
  } else {
    // Strings are looked for in the text that the parser reads, decoded once for the
    // URL-encoded dialect, and an entry so mended keeps that text.
    const bool encoded = g_strcmp0(own_dialect, WSE_DIALECT_ITEM_FILTER_URLENCODED) == 0;
    wse::GCharPtr read(g_strndup(given.data(), given.size()));
    if (encoded)
      CGI_decode(read.get());
    const bool single = std::strchr(read.get(), '\'') != nullptr;
    if (single && std::strchr(read.get(), '"') == nullptr) {
      for (char *c = read.get(); *c != '\0'; ++c)
        if (*c == '\'')
          *c = '"';
      done |= WSE_HABIT_SINGLE_QUOTES;
      entry = wse_content_filter_new(own_dialect, read.get());
      entry->decoded = encoded;
    } else {
      entry = wse_content_filter_new(own_dialect, text);
    }
  }
  if (entry != nullptr)
    append(&filter->content_filters, &filter->content_last, entry);
  if (mended != nullptr)
    *mended = static_cast<WseHabits>(done);
}
