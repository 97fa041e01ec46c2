// SPDX-License-Identifier: MIT
#include "filter/filter.h"

#include "content/content_filter.h"
#include "expression/expression.h"
#include "topic/topic_filter.h"
#include "util/error.h"
#include "wse_config.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

using wse::wse_content_filter_new;
using wse::wse_topic_filter_new;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

// Splits at every separator, keeping empty pieces; an empty text has no pieces.
template <typename Visit> void split(std::string_view text, char separator, Visit visit)
{
  if (text.empty())
    return;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    bool last = end == std::string_view::npos;
    visit(text.substr(start, last ? std::string_view::npos : end - start), last);
    if (last)
      return;
    start = end + 1;
  }
}

// A prefix is measured once per add, by count_prefix(); an absent one is an empty view, which
// no level's prefix equals (a prefix before a colon is never empty).
void normalize_segment(std::string &out, std::string_view segment, bool last,
                       std::string_view onvif_prefix, std::string_view vimo_prefix)
{
  std::size_t colon = segment.find(':');
  std::string_view name = colon == std::string_view::npos ? segment : segment.substr(colon + 1);
  if (colon != std::string_view::npos && colon > 0) {
    std::string_view prefix = segment.substr(0, colon);
    if (prefix == onvif_prefix)
      out += WSE_NAME_SPACE_ONVIF;
    else if (prefix == vimo_prefix)
      out += WSE_NAME_SPACE_VIMO;
    else
      out += prefix;
    out += ':';
  }
  if (name == ".") {
    out += "/.";
  } else if (!name.empty()) {
    out += name;
    if (!last)
      out += '/';
  }
}

void normalize_prefixes(std::string &out, std::string_view onvif_prefix,
                        std::string_view vimo_prefix, std::string_view expression)
{
  if (expression == "//.") {
    out = expression;
    return;
  }
  // Words may be longer than the prefixes they replace.
  out.reserve(expression.size() + 16);
  bool first_alternative = true;
  split(expression, '|', [&](std::string_view alternative, bool) {
    if (!first_alternative)
      out += '|';
    first_alternative = false;
    split(alternative, '/', [&](std::string_view segment, bool last) {
      normalize_segment(out, segment, last, onvif_prefix, vimo_prefix);
    });
  });
}

// Appends at the remembered end of a list: a client may send any number of entries.
void append(GSList **list, GSList **last, gpointer entry)
{
  GSList *link = g_slist_prepend(nullptr, entry);
  if (*last != nullptr)
    (*last)->next = link;
  else
    *list = link;
  *last = link;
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
  if (filter->text_bytes > WSE_MAX_FILTER_BYTES)
    return 0;
  const std::size_t length =
      strnlen(text, static_cast<std::size_t>(WSE_MAX_FILTER_BYTES - filter->text_bytes + 1));
  filter->text_bytes += length;
  return length;
}

// Counts one more entry of the text; its length when the filter is still within the bounds and
// keeps it, nothing otherwise. The text is read no further than the bound on bytes, whatever
// its length.
std::optional<std::size_t> count_entry(WseFilter *filter, const char *dialect, const char *text)
{
  if (filter->text_bytes > WSE_MAX_FILTER_BYTES || filter->entries >= WSE_MAX_ENTRIES) {
    filter->entries = WSE_MAX_ENTRIES + 1;
    return std::nullopt;
  }
  ++filter->entries;
  const std::size_t length = count_bytes(filter, text);
  if (dialect != nullptr && !is_own_dialect(dialect))
    count_bytes(filter, dialect);
  if (filter->text_bytes > WSE_MAX_FILTER_BYTES)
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
  if (filter->text_bytes > WSE_MAX_FILTER_BYTES) {
    wse_set_error(error, WSE_ERROR_TOO_COMPLEX, WSE_TOO_COMPLEX_FILTER_BYTES);
    return FALSE;
  }
  if (filter->entries > WSE_MAX_ENTRIES) {
    wse_set_error(error, WSE_ERROR_TOO_COMPLEX, WSE_TOO_COMPLEX_ENTRIES);
    return FALSE;
  }
  return TRUE;
}

char *wse_filter_normalize_prefixes(const char *onvif_prefix, const char *vimo_prefix,
                                    const char *expression)
{
  g_return_val_if_fail(expression != nullptr, nullptr);
  std::string out;
  normalize_prefixes(out, onvif_prefix != nullptr ? onvif_prefix : std::string_view(),
                     vimo_prefix != nullptr ? vimo_prefix : std::string_view(), expression);
  return g_strndup(out.data(), out.size());
}

} // namespace wse

WseFilter *wse_filter_new(void) noexcept
{
  return g_new0(WseFilter, 1);
}

void wse_filter_free(WseFilter *filter) noexcept
{
  g_return_if_fail(filter != nullptr);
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
  if (filter->text_bytes > WSE_MAX_FILTER_BYTES)
    return;
  std::string normalized;
  normalize_prefixes(normalized, onvif, vimo, std::string_view(expression, *length));
  WseTopicFilter *entry = wse_topic_filter_new(
      onvif_prefix != nullptr ? WSE_NAME_SPACE_ONVIF : nullptr,
      vimo_prefix != nullptr ? WSE_NAME_SPACE_VIMO : nullptr, dialect, normalized.c_str());
  append(&filter->topic_filters, &filter->topic_last, entry);
}

namespace wse {

void wse_filter_append_content_entry(WseFilter *filter, WseContentFilter *entry)
{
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
  const char *taken = expression_types_unregistered();
  if (taken == nullptr)
    return TRUE;
  wse_set_error(error, WSE_ERROR_FAILED, "failed to register type '%s': the name is taken", taken);
  return FALSE;
}

} // namespace wse
