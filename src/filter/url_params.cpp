// SPDX-License-Identifier: MIT
// A filter as the URL parameters "eventtopic=" and "eventcontent=", and back.
#include "content/content_filter.h"
#include "content/content_parse.h"
#include "filter/filter.h"
#include "topic/topic_filter.h"
#include "platform_cgi.h"
#include "util/error.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

using wse::Expression;
using wse::GStringPtr;
using wse::wse_content_filter_new;
using wse::wse_content_filter_parse_conjunction;
using wse::wse_content_filter_to_url_params;
using wse::wse_filter_append_content_entry;
using wse::wse_filter_check_node_types;
using wse::wse_filter_check_size;
using wse::wse_filter_topic_tests_exceed;
using wse::wse_set_error;
using wse::wse_topic_filter_compile;
using wse::wse_topic_filter_exceeds;
using wse::wse_topic_filter_tests;
using wse::wse_topic_filter_to_url_params;
using wse::WseContentFilter;
using wse::WseContentParseReport;
using wse::WseTopicFilter;

namespace {

// Writes the entries of one list, with a separator between consecutive entries; around each
// entry's text when wrap is set.
template <typename Entry, typename Write>
bool write_entries(WseFilter *filter, guint8 kind, GSList *entries, Write to_url_params,
                   GString *builder, const char *separator, bool wrap, GError **error)
{
  guint index = 0;
  for (GSList *l = entries; l != nullptr; l = l->next) {
    ++index;
    if (l != entries)
      g_string_append(builder, separator);
    if (wrap)
      g_string_append(builder, "%28");
    if (!to_url_params(static_cast<Entry *>(l->data), builder, error)) {
      filter->fault_kind = kind;
      filter->fault_index = index;
      return false;
    }
    if (wrap)
      g_string_append(builder, "%29");
  }
  return true;
}

// The eventcontent= value as the content entries of filter. The value joins the texts of
// entries by "and", and each of them may be as deep as the bound allows, so a value whose tree
// is too deep only in its chain of "and" becomes one entry per operand of that chain; any other
// value is one entry, compiled as its text. Errors are those of compiling that one entry.
bool add_content(WseFilter *filter, const char *content_value, GError **error)
{
  wse::GCharPtr text(g_strdup(content_value));
  CGI_decode(text.get());
  // The strings of the trees come from the decoded text: the conversion bounds their length by
  // the filter's texts.
  filter->text_bytes += std::strlen(text.get());
  char *raw_message = nullptr;
  WseContentParseReport report = {};
  const wse::Bounds &bounds = filter->bounds;
  report.bounds = &bounds;
  report.tree_bytes_left = bounds.tree_bytes - MIN(filter->tree_bytes, bounds.tree_bytes);
  GPtrArray *trees = g_ptr_array_new();
  const bool parsed =
      wse_content_filter_parse_conjunction(text.get(), &raw_message, &report, trees);
  wse::GCharPtr message(raw_message);
  if (parsed)
    filter->tree_bytes = bounds.tree_bytes - report.tree_bytes_left;
  for (guint i = 0; i < trees->len; ++i) {
    WseContentFilter *entry = wse_content_filter_new(WSE_DIALECT_ITEM_FILTER_URLENCODED, nullptr);
    entry->compiled = static_cast<Expression *>(trees->pdata[i]);
    entry->decoded = TRUE;
    wse_filter_append_content_entry(filter, entry);
  }
  g_ptr_array_free(trees, TRUE);
  if (!parsed)
    wse_set_error(error, report.too_complex ? WSE_ERROR_TOO_COMPLEX : WSE_ERROR_CONTENT_PARSE, "%s",
                  message.get());
  return parsed;
}

// The bounds of the URL form, on the two values as passed: the bytes of both, then the pieces
// of the topic value and the content value as entries. Neither value is read past the bound.
bool check_url_size(const char *topic_value, const char *content_value, const wse::Bounds &bounds,
                    GError **error)
{
  const auto max_bytes = static_cast<std::size_t>(bounds.filter_bytes);
  const std::size_t topic_bytes = topic_value != nullptr ? strnlen(topic_value, max_bytes + 1) : 0;
  const std::size_t content_bytes = content_value != nullptr && topic_bytes <= max_bytes
                                        ? strnlen(content_value, max_bytes - topic_bytes + 1)
                                        : 0;
  if (topic_bytes + content_bytes > max_bytes) {
    wse::set_too_complex(error, bounds, WSE_LIMIT_FILTER_BYTES);
    return false;
  }
  std::size_t entries = content_value != nullptr ? 1 : 0;
  if (topic_bytes > 0)
    entries +=
        1 + static_cast<std::size_t>(std::count(topic_value, topic_value + topic_bytes, ','));
  if (entries > bounds.entries) {
    wse::set_too_complex(error, bounds, WSE_LIMIT_ENTRIES);
    return false;
  }
  return true;
}

} // namespace

gboolean wse_filter_to_url_params(WseFilter *filter, char **url_params, GError **error) noexcept
{
  g_return_val_if_fail(filter != nullptr, FALSE);
  g_return_val_if_fail(url_params != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  filter->fault_kind = WSE_FAULT_FILTER;
  filter->fault_index = 0;
  // Past a bound the filter no longer holds every entry it was given.
  if (!wse_filter_check_size(filter, error))
    return FALSE;
  if (!wse_filter_check_node_types(error))
    return FALSE;

  // Writing compiles every entry: topic trees that no subscription could hold are refused
  // before they are built.
  if (wse_filter_topic_tests_exceed(filter)) {
    wse::set_too_complex(error, filter->bounds, WSE_LIMIT_TESTS);
    return FALSE;
  }
  GStringPtr builder(g_string_new(nullptr));
  if (filter->topic_filters != nullptr || filter->content_filters == nullptr) {
    g_string_append(builder.get(), "eventtopic=");
    if (!write_entries<WseTopicFilter>(filter, WSE_FAULT_TOPIC, filter->topic_filters,
                                       wse_topic_filter_to_url_params, builder.get(), ",", false,
                                       error))
      return FALSE;
  }
  if (filter->content_filters != nullptr) {
    if (filter->topic_filters != nullptr)
      g_string_append_c(builder.get(), '&');
    g_string_append(builder.get(), "eventcontent=");
    // Joined texts are read back as one ItemFilter text, in which "and" binds tighter than
    // "or": each entry goes in parentheses (encoded, "%28" and "%29") so that the value selects
    // what the entries select together. A single entry is written as it is.
    const bool wrap = filter->content_filters->next != nullptr;
    auto write = [filter](WseContentFilter *entry, GString *to, GError **entry_error) {
      return wse_content_filter_to_url_params(entry, filter->bounds, &filter->tree_bytes, to,
                                              entry_error);
    };
    if (!write_entries<WseContentFilter>(filter, WSE_FAULT_CONTENT, filter->content_filters, write,
                                         builder.get(), "%20and%20", wrap, error))
      return FALSE;
  }
  *url_params = g_string_free(builder.release(), FALSE);
  return TRUE;
}

gboolean wse_url_params_to_subscription(const char *topic_value, const char *content_value,
                                        SubscribeExpression **subscription, GError **error) noexcept
{
  return wse_url_params_to_subscription_with_limits(topic_value, content_value, nullptr,
                                                    subscription, error);
}

gboolean wse_url_params_to_subscription_with_limits(const char *topic_value,
                                                    const char *content_value,
                                                    const WseLimits *limits,
                                                    SubscribeExpression **subscription,
                                                    GError **error) noexcept
{
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  const wse::Bounds &bounds = limits != nullptr ? limits->bounds : wse::kDefaultBounds;
  if (!check_url_size(topic_value, content_value, bounds, error))
    return FALSE;
  if (!wse_filter_check_node_types(error))
    return FALSE;

  g_autoptr(WseFilter) filter = wse_filter_new_with_limits(limits);
  if (topic_value != nullptr && *topic_value != '\0') {
    // One entry per piece, compiled as it comes: the conversion would stop at the first entry
    // that fails, so the pieces after it need not exist (a value of commas alone would
    // otherwise make an entry per byte). The words map onto themselves, and both are declared,
    // so that lower levels may carry the vendor prefix.
    std::string piece;
    // The pieces' tests, counted before each is built: past the bound none is.
    guint64 tests = 0;
    for (const char *start = topic_value;;) {
      const char *end = std::strchr(start, ',');
      piece.assign(start,
                   end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start));
      wse_filter_add_topic_expression(filter, WSE_NAME_SPACE_ONVIF, WSE_NAME_SPACE_VIMO,
                                      WSE_DIALECT_CONCRETE_SET, piece.c_str());
      // check_url_size has counted these pieces already; should the two counts ever differ,
      // the piece was not kept, and the last entry is another's.
      if (!wse_filter_check_size(filter, error))
        return FALSE;
      auto *entry = static_cast<WseTopicFilter *>(filter->topic_last->data);
      tests += wse_topic_filter_tests(entry);
      if (tests > bounds.tests) {
        wse::set_too_complex(error, bounds, WSE_LIMIT_TESTS);
        return FALSE;
      }
      // An entry too large for a subscription is refused by the conversion, after the others.
      if (!wse_topic_filter_exceeds(entry, bounds.disjuncts, bounds.tests) &&
          !wse_topic_filter_compile(entry, error))
        return FALSE;
      if (end == nullptr)
        break;
      start = end + 1;
    }
  }
  if (content_value != nullptr && !add_content(filter, content_value, error))
    return FALSE;
  return wse_filter_to_subscription(filter, subscription, error);
}

namespace {

// The query of a whole URL (with a scheme, or a path from "/"), of a query with its leading "?",
// or a bare query, without any fragment. Nothing is decoded here.
std::string_view query_of(const char *text)
{
  std::string_view query(text);
  if (*text == '?') {
    query.remove_prefix(1);
  } else if (*text == '/' || g_uri_peek_scheme(text) != nullptr) {
    const std::size_t mark = query.find('?');
    query = mark == std::string_view::npos ? std::string_view() : query.substr(mark + 1);
  }
  return query.substr(0, query.find('#'));
}

struct QueryValue {
  std::string_view value;
  bool found = false;
};

bool take(QueryValue &slot, std::string_view piece, std::string_view name, WseError code,
          GError **error)
{
  if (slot.found) {
    wse_set_error(error, code, "the query has more than one %.*s parameter",
                  static_cast<int>(name.size()), name.data());
    return false;
  }
  slot.value = piece.substr(name.size());
  slot.found = true;
  return true;
}

} // namespace

gboolean wse_url_query_to_subscription(const char *query, const WseLimits *limits,
                                       SubscribeExpression **subscription, GError **error) noexcept
{
  g_return_val_if_fail(query != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  constexpr std::string_view topic_name = "eventtopic=";
  constexpr std::string_view content_name = "eventcontent=";
  QueryValue topic;
  QueryValue content;
  // Split here rather than by g_uri_parse_params(), which decodes every value (the content
  // value must reach the library as the query holds it) and keeps the last of a repeated one.
  std::string_view rest = query_of(query);
  for (;;) {
    const std::size_t end = rest.find('&');
    const std::string_view piece = rest.substr(0, end);
    if (piece.substr(0, topic_name.size()) == topic_name &&
        !take(topic, piece, topic_name, WSE_ERROR_TOPIC_PARSE, error))
      return FALSE;
    if (piece.substr(0, content_name.size()) == content_name &&
        !take(content, piece, content_name, WSE_ERROR_CONTENT_PARSE, error))
      return FALSE;
    if (end == std::string_view::npos)
      break;
    rest = rest.substr(end + 1);
  }
  // Measured as the query holds them, before anything is copied or decoded.
  const wse::Bounds &bounds = limits != nullptr ? limits->bounds : wse::kDefaultBounds;
  if (topic.value.size() + content.value.size() > bounds.filter_bytes) {
    wse::set_too_complex(error, bounds, WSE_LIMIT_FILTER_BYTES);
    return FALSE;
  }
  // A URL carries the topic value percent-encoded; one that does not decode (a "%" that starts
  // no escape, or "%00") is passed as it stands, and fails to parse.
  wse::GCharPtr topic_raw(topic.found ? g_strndup(topic.value.data(), topic.value.size())
                                      : nullptr);
  wse::GCharPtr topic_value(topic.found ? g_uri_unescape_string(topic_raw.get(), nullptr)
                                        : nullptr);
  wse::GCharPtr content_value(content.found ? g_strndup(content.value.data(), content.value.size())
                                            : nullptr);
  return wse_url_params_to_subscription_with_limits(
      topic_value != nullptr ? topic_value.get() : topic_raw.get(), content_value.get(), limits,
      subscription, error);
}
