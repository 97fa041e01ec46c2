// SPDX-License-Identifier: MIT
// What a daemon answers a client whose filter failed: the SOAP fault's code and a reason in the
// client's terms, which names the entry at fault but none of the parser's words.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "topic/topic_filter.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <cstring>
#include <string>

using wse::GCharPtr;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

// A client's string as the reason quotes it: short, and valid UTF-8 whatever the client sent.
std::string quoted(const char *text)
{
  constexpr std::size_t most = 80;
  const std::size_t length = strnlen(text, most + 1);
  GCharPtr valid(g_utf8_make_valid(text, static_cast<gssize>(MIN(length, most))));
  return std::string("'") + valid.get() + (length > most ? "...'" : "'");
}

// What the bound named at the end of a "too complex" message limits, in the client's terms, with
// the value in effect that the message names ("more than N ..."): a filter's own limits may be
// lower than the build's.
std::string bound_of(const char *message)
{
  struct Bound {
    const char *name;
    const char *what;
  };
  static const Bound bounds[] = {
      {"(WSE_MAX_FILTER_BYTES)", "more than %s bytes of expressions"},
      {"(WSE_MAX_ENTRIES)", "more than %s expressions"},
      {"(WSE_MAX_DISJUNCTS)", "more than %s alternatives"},
      {"(WSE_MAX_TESTS)", "more than %s conditions"},
      {"(WSE_MAX_FILTER_DEPTH)", "nested more than %s levels deep"},
      {"(WSE_MAX_SUBSCRIPTION_BYTES)",
       "names and values that, repeated into every alternative, come to more than %s bytes"},
      {"(WSE_MAX_TREE_BYTES)",
       "names and values that, repeated into every condition, come to more than %s bytes"},
  };
  const char *more = std::strstr(message, "more than ");
  if (more == nullptr)
    return "too large";
  const std::string value(more + 10, std::strspn(more + 10, "0123456789"));
  for (const Bound &bound : bounds) {
    if (g_str_has_suffix(message, bound.name)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      GCharPtr what(g_strdup_printf(bound.what, value.c_str()));
#pragma GCC diagnostic pop
      return what.get();
    }
  }
  return "too large";
}

template <typename Entry> const Entry *nth(GSList *entries, guint index)
{
  GSList *link = index > 0 ? g_slist_nth(entries, index - 1) : nullptr;
  return link != nullptr ? static_cast<const Entry *>(link->data) : nullptr;
}

std::string dialect_reason(const char *entry, bool known, const char *dialect,
                           const char *supported)
{
  if (!known)
    return std::string("the Dialect of ") + entry +
           " is absent or not supported; the dialects supported are " + supported;
  if (dialect == nullptr || *dialect == '\0')
    return entry + std::string(" has no Dialect; the dialects supported are ") + supported;
  return "the Dialect " + quoted(dialect) + " of " + entry +
         " is not supported; the dialects supported are " + supported;
}

std::string reason(const GError *error, const WseFilter *filter)
{
  const guint8 kind = filter != nullptr ? filter->fault_kind : guint8{WSE_FAULT_FILTER};
  const guint index = filter != nullptr ? filter->fault_index : 0;
  const WseTopicFilter *topic =
      kind == WSE_FAULT_TOPIC ? nth<WseTopicFilter>(filter->topic_filters, index) : nullptr;
  const WseContentFilter *content =
      kind == WSE_FAULT_CONTENT ? nth<WseContentFilter>(filter->content_filters, index) : nullptr;
  const std::string number = " " + std::to_string(index);
  // Without its entry, the reason speaks of one of that kind.
  const std::string topic_entry =
      topic != nullptr ? "topic expression" + number : std::string("a topic expression");
  const std::string content_entry = content != nullptr ? "message content filter" + number
                                                       : std::string("a message content filter");

  switch (error->code) {
  case WSE_ERROR_TOPIC_DIALECT:
    return dialect_reason(topic_entry.c_str(), topic != nullptr,
                          topic != nullptr ? topic->dialect : nullptr,
                          WSE_DIALECT_CONCRETE_SET " and " WSE_DIALECT_CONCRETE);
  case WSE_ERROR_CONTENT_DIALECT:
    return dialect_reason(content_entry.c_str(), content != nullptr,
                          content != nullptr ? content->dialect : nullptr,
                          WSE_DIALECT_ITEM_FILTER " and " WSE_DIALECT_ITEM_FILTER_URLENCODED);
  case WSE_ERROR_TOPIC_PARSE:
    return topic_entry + " is no topic expression of its dialect: a path of topic names "
                         "separated by '/', each name prefixed where its name space needs it, "
                         "without white space";
  case WSE_ERROR_CONTENT_PARSE:
    if (content == nullptr)
      return content_entry + " is no ItemFilter expression";
    return content_entry + " is no ItemFilter expression: it stops making sense around " +
           "character " + std::to_string(content->stop) + " of its text";
  case WSE_ERROR_NO_MATCH:
    return "the message content filters can match no event: an ElementItem test never matches, "
           "and no item has two names";
  case WSE_ERROR_TOO_COMPLEX: {
    const std::string what = topic != nullptr     ? topic_entry
                             : content != nullptr ? content_entry
                                                  : std::string("the filter");
    return what + " is too large for this device (" + bound_of(error->message) +
           "); a smaller filter is accepted";
  }
  case WSE_ERROR_FAILED:
  default:
    return "the device could not create the subscription";
  }
}

} // namespace

const char *wse_error_to_fault_code(const GError *error) noexcept
{
  g_return_val_if_fail(error != nullptr, nullptr);
  if (error->domain != WSE_ERROR)
    return nullptr;
  // Only a failure of the device is no fault of the client's; a later code is not taken for one.
  switch (error->code) {
  case WSE_ERROR_TOPIC_DIALECT:
  case WSE_ERROR_CONTENT_DIALECT:
  case WSE_ERROR_TOPIC_PARSE:
  case WSE_ERROR_CONTENT_PARSE:
  case WSE_ERROR_NO_MATCH:
  case WSE_ERROR_TOO_COMPLEX:
    return "Sender";
  default:
    return "Receiver";
  }
}

char *wse_error_to_fault_reason(const GError *error, const WseFilter *filter) noexcept
{
  g_return_val_if_fail(error != nullptr, nullptr);
  if (error->domain != WSE_ERROR)
    return nullptr;
  const std::string text = reason(error, filter);
  return g_strndup(text.data(), text.size());
}
