// SPDX-License-Identifier: MIT
// A filter from hostile bytes (the entry lines of filter_input.h) written as URL parameters and
// read back: the read-back subscription must make the calls the filter itself makes, and a
// filter rebuilt from the parameters must write them again unchanged. The raw values of R and
// Q lines go through the read-back directly.
#include "filter/filter.h"
#include "filter_input.h"
#include "topic/topic_filter.h"

#include <algorithm>
#include <cstring>

using wse::WseTopicFilter;

using wse_fuzz::check;
using wse_fuzz::Conversion;
using wse_fuzz::describe;

namespace {

bool is_topic_value_char(char c)
{
  return g_ascii_isalnum(c) || std::strchr("_.-/|:,", c) != nullptr;
}

// An encoded content value holds unreserved characters and "%" escapes only.
bool is_encoded(const std::string &value)
{
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '%') {
      if (i + 2 >= value.size() || !g_ascii_isxdigit(value[i + 1]) ||
          !g_ascii_isxdigit(value[i + 2]))
        return false;
      i += 2;
    } else if (!g_ascii_isalnum(c) && std::strchr("-._~", c) == nullptr) {
      return false;
    }
  }
  return true;
}

struct UrlValues {
  std::optional<std::string> topic;
  std::optional<std::string> content;
};

// Takes the text apart into the two values, checking its shape on the way.
UrlValues take_apart(const std::string &text, WseFilter *filter, const std::string &description)
{
  UrlValues values;
  std::string rest = text;
  const bool has_topics = filter->topic_filters != nullptr;
  const bool has_contents = filter->content_filters != nullptr;
  if (has_topics || !has_contents) {
    check(rest.rfind("eventtopic=", 0) == 0,
          "URL parameters without eventtopic=", description + text);
    rest.erase(0, std::strlen("eventtopic="));
    size_t end = rest.find('&');
    values.topic = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    check(std::all_of(values.topic->begin(), values.topic->end(), is_topic_value_char),
          "a topic value with a character outside paths", description + text);
    if (has_contents) {
      check(rest.rfind("&", 0) == 0, "no & between the parameters", description + text);
      rest.erase(0, 1);
    }
  }
  if (has_contents) {
    check(rest.rfind("eventcontent=", 0) == 0,
          "URL parameters without eventcontent=", description + text);
    values.content = rest.substr(std::strlen("eventcontent="));
    check(is_encoded(*values.content), "a content value that is not URL-encoded",
          description + text);
  } else {
    check(rest.empty(), "text after the topic value", description + text);
  }
  return values;
}

// What wse_url_params_to_subscription builds from the values, as a filter of its own.
void fill_from_values(WseFilter *filter, const UrlValues &values)
{
  if (values.topic) {
    wse::GStrvPtr pieces(g_strsplit(values.topic->c_str(), ",", -1));
    for (char **piece = pieces.get(); *piece != nullptr; ++piece)
      wse_filter_add_topic_expression(filter, "onvif", "vimo", WSE_DIALECT_CONCRETE_SET, *piece);
  }
  if (values.content)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER_URLENCODED,
                                   values.content->c_str());
}

// The calls as alternatives of conditions (a name-space call belongs to the condition before
// it), each sorted, so that calls that differ only in order compare equal.
std::vector<std::vector<std::string>> calls_in_order(const std::string &calls)
{
  std::vector<std::vector<std::string>> alternatives(1);
  if (calls.empty())
    return alternatives;
  for (std::string &call : wse_fuzz::split(calls, ';')) {
    if (!call.empty() && call[0] == ' ')
      call.erase(0, 1);
    std::vector<std::string> &current = alternatives.back();
    if (call == "or")
      alternatives.emplace_back();
    else if (call.rfind("set_name_space(", 0) == 0 && !current.empty())
      current.back() += "; " + call;
    else
      current.push_back(call);
  }
  for (std::vector<std::string> &alternative : alternatives)
    std::sort(alternative.begin(), alternative.end());
  std::sort(alternatives.begin(), alternatives.end());
  return alternatives;
}

bool same_calls_in_any_order(const std::string &a, const std::string &b)
{
  return calls_in_order(a) == calls_in_order(b);
}

bool write_url_params(WseFilter *filter, std::string &text, GError **error)
{
  char *raw = nullptr;
  if (!wse_filter_to_url_params(filter, &raw, error)) {
    check(raw == nullptr, "failed URL parameters stored a text");
    return false;
  }
  check(raw != nullptr, "URL parameters without text");
  text = raw;
  g_free(raw);
  return true;
}

// The read-back subscription makes the filter's calls, and a filter rebuilt from the values
// writes them again unchanged.
void check_round_trip(WseFilter *filter, const UrlValues &values, const std::string &text,
                      const Conversion &direct, const Conversion &back,
                      const std::string &description)
{
  // Several content entries read back as one joined text, and a Concrete path as a ConcreteSet
  // of one path: their normal forms may list the same alternatives and tests in another order.
  // Otherwise the trees are the same and so are the calls.
  bool reshaped = g_slist_length(filter->content_filters) > 1;
  for (GSList *l = filter->topic_filters; l != nullptr; l = l->next)
    reshaped = reshaped || IS_AND_OP(static_cast<WseTopicFilter *>(l->data)->compiled);
  // The values are counted as written, URL-encoded and so longer than the texts: past the bound
  // on bytes they are refused whatever the filter.
  const std::size_t written = values.topic.value_or("").size() + values.content.value_or("").size();
  if (written > WSE_MAX_FILTER_BYTES) {
    check(!back.ok && back.message == WSE_TOO_COMPLEX_FILTER_BYTES,
          "URL values past the bound on bytes read back", description + text);
    return;
  }
  check(direct.ok == back.ok && direct.code == back.code &&
            (reshaped ? same_calls_in_any_order(direct.calls, back.calls)
                      : direct.calls == back.calls),
        "the URL parameters read back differently",
        description + "parameters: " + text + "\nfilter: " + describe(direct) +
            "\nread back: " + describe(back));

  g_autoptr(WseFilter) rebuilt = wse_filter_new();
  fill_from_values(rebuilt, values);
  std::string again;
  GError *raw_error = nullptr;
  bool rewritten = write_url_params(rebuilt, again, &raw_error);
  wse::GErrorPtr error(raw_error);
  check(rewritten && again == text, "the read-back filter writes other URL parameters",
        description + "parameters: " + text + "\nagain: " + (rewritten ? again : error->message));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wse_fuzz::init();
  wse_fuzz::LeakCheck leaks;
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_fuzz::FilterInput described = wse_fuzz::fill_filter(filter, wse_fuzz::bytes(data, size));
  const std::string &description = described.description;

  std::string text;
  GError *raw_error = nullptr;
  const bool written = write_url_params(filter, text, &raw_error);
  wse::GErrorPtr write_error(raw_error);
  Conversion direct = wse_fuzz::to_subscription(filter, true);

  if (!written) {
    // Writing compiles the entries in the order the conversion does, so it fails on the same one.
    check(write_error != nullptr, "failed URL parameters without an error");
    check(!direct.ok && direct.code == write_error->code && direct.message == write_error->message,
          "URL parameters fail where the conversion does not",
          description + write_error->message + " / " + describe(direct));
  } else {
    check(write_error == nullptr, "URL parameters with an error");
    UrlValues values = take_apart(text, filter, description);
    Conversion back = wse_fuzz::url_params_to_subscription(wse_fuzz::or_null(values.topic),
                                                           wse_fuzz::or_null(values.content), true);
    check_round_trip(filter, values, text, direct, back, description);
  }

  // Values as a client may send them.
  if (described.topic_value || described.content_value) {
    const char *topic = wse_fuzz::or_null(described.topic_value);
    const char *content = wse_fuzz::or_null(described.content_value);
    Conversion made = wse_fuzz::url_params_to_subscription(topic, content, true);
    Conversion validated = wse_fuzz::url_params_to_subscription(topic, content, false);
    check(wse_fuzz::same_result(made, validated), "read-back validation and conversion disagree",
          describe(made) + " / " + describe(validated));
  }
  return 0;
}
