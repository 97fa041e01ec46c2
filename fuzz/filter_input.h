/* SPDX-License-Identifier: MIT */
// A whole filter described by fuzz input, one entry per line. The first character of a line
// says what the rest is:
//
//   P<onvif> <vimo>  the client's prefixes for the topic lines after it, separated by one space
//                    (a missing or empty one: that name space is not declared)
//   S<text>          a topic expression in the ConcreteSet dialect
//   C<text>          a topic expression in the Concrete dialect
//   N<text>          a topic expression without dialect
//   I<text>          an ItemFilter message content filter
//   U<text>          a URL-encoded ItemFilter message content filter
//   O<text>          a message content filter in a dialect the library does not know
//   R<text>          a raw "eventtopic=" value, Q<text> a raw "eventcontent=" value, which
//                    fuzz_url_params reads back as they are (the last line of each counts)
//
// Other lines are ignored. Before any P line both prefixes are the usual tns1 and tnsvimo.
#ifndef WSE_FUZZ_FILTER_INPUT_H
#define WSE_FUZZ_FILTER_INPUT_H

#include "fuzz_support.h"
#include "wse.h"
#include "wse_config.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wse_fuzz {

struct FilterInput {
  std::string description; // the lines that made entries, for messages
  std::optional<std::string> topic_value;
  std::optional<std::string> content_value;
};

inline const char *or_null(const std::optional<std::string> &text)
{
  return text ? text->c_str() : nullptr;
}

// The client's prefixes of the topic lines after a P line.
struct Prefixes {
  std::optional<std::string> onvif = std::string("tns1");
  std::optional<std::string> vimo = std::string("tnsvimo");
};

// One line that makes an entry: its letter, its text, and the prefixes in force for it (an
// index into FilterLines::prefixes, so that long prefixes are not copied for every line).
struct EntryLine {
  char kind;
  std::string text;
  std::size_t prefixes;
};

struct FilterLines : FilterInput {
  std::vector<Prefixes> prefixes{Prefixes()};
  std::vector<EntryLine> entries;
};

// Reads the lines of the input without making anything of them yet, at most max_entries of
// those that make entries and, with a bound on entries, four times as many lines in all: an
// expanded program may hold millions of prefix lines, whose reading would take the harness
// seconds and measure nothing of the library.
inline FilterLines read_filter_lines(std::string_view input, std::size_t max_entries = SIZE_MAX)
{
  FilterLines lines;
  const std::size_t max_lines = max_entries <= SIZE_MAX / 8 ? 4 * max_entries + 64 : SIZE_MAX;
  std::size_t read = 0;
  for (std::size_t start = 0;
       start < input.size() && lines.entries.size() < max_entries && read < max_lines;) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty())
      continue;
    ++read;
    std::string text = c_text(line.substr(1));
    switch (line[0]) {
    case 'P': {
      std::vector<std::string> words = split(text, ' ', 2);
      words.resize(2);
      Prefixes prefixes;
      prefixes.onvif =
          words[0].empty() ? std::nullopt : std::optional<std::string>(std::move(words[0]));
      prefixes.vimo =
          words[1].empty() ? std::nullopt : std::optional<std::string>(std::move(words[1]));
      lines.prefixes.push_back(std::move(prefixes));
      continue;
    }
    case 'S':
    case 'C':
    case 'N':
    case 'I':
    case 'U':
    case 'O':
      lines.entries.push_back(EntryLine{line[0], std::move(text), lines.prefixes.size() - 1});
      break;
    case 'R':
      lines.topic_value = std::move(text);
      continue;
    case 'Q':
      lines.content_value = std::move(text);
      continue;
    default:
      continue;
    }
    lines.description += std::string(line.substr(0, 200)) + "\n";
  }
  return lines;
}

// Adds the entry that one line describes to filter.
inline void add_entry(WseFilter *filter, const FilterLines &lines, const EntryLine &entry)
{
  const Prefixes &prefixes = lines.prefixes[entry.prefixes];
  const char *onvif = or_null(prefixes.onvif);
  const char *vimo = or_null(prefixes.vimo);
  const char *text = entry.text.c_str();
  switch (entry.kind) {
  case 'S':
    wse_filter_add_topic_expression(filter, onvif, vimo, WSE_DIALECT_CONCRETE_SET, text);
    break;
  case 'C':
    wse_filter_add_topic_expression(filter, onvif, vimo, WSE_DIALECT_CONCRETE, text);
    break;
  case 'N':
    wse_filter_add_topic_expression(filter, onvif, vimo, nullptr, text);
    break;
  case 'I':
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text);
    break;
  case 'U':
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER_URLENCODED, text);
    break;
  case 'O':
    wse_filter_add_message_content(filter, "urn:unknown-dialect", text);
    break;
  default:
    break;
  }
}

// Adds the entries the input describes to filter.
inline FilterInput fill_filter(WseFilter *filter, std::string_view input)
{
  FilterLines lines = read_filter_lines(input);
  for (const EntryLine &entry : lines.entries)
    add_entry(filter, lines, entry);
  return std::move(static_cast<FilterInput &>(lines));
}

struct Conversion {
  bool ok = false;
  int code = -1;
  std::string message;
  std::string calls; // the subscription's calls when one was made
  SubscriptionPtr subscription;
};

// The outcome of a conversion: checks what every conversion promises (an error exactly on
// failure, nothing stored then) and releases what it made.
inline Conversion outcome(gboolean ok, GError *raw_error, SubscribeExpression *subscription,
                          bool wanted_subscription)
{
  wse::GErrorPtr error(raw_error);
  SubscriptionPtr made(subscription);
  Conversion result;
  result.ok = ok;
  if (ok) {
    check(error == nullptr, "a successful conversion with an error", error ? error->message : "");
    check(!wanted_subscription || made != nullptr, "a successful conversion stored nothing");
    if (made)
      result.calls = subscription_text(made.get());
    result.subscription = std::move(made);
  } else {
    check(error != nullptr, "a failed conversion without an error");
    check(made == nullptr, "a failed conversion stored a subscription");
    check(error->domain == WSE_ERROR && error->code >= WSE_ERROR_TOPIC_DIALECT &&
              error->code <= WSE_ERROR_TOO_COMPLEX,
          "an error outside the library's codes", error->message);
    check(error->message != nullptr && error->message[0] != '\0', "an error without message");
    result.code = error->code;
    result.message = error->message;
  }
  return result;
}

inline Conversion to_subscription(WseFilter *filter, bool wanted_subscription)
{
  SubscribeExpression *subscription = nullptr;
  GError *error = nullptr;
  gboolean ok =
      wse_filter_to_subscription(filter, wanted_subscription ? &subscription : nullptr, &error);
  return outcome(ok, error, subscription, wanted_subscription);
}

inline Conversion url_params_to_subscription(const char *topic_value, const char *content_value,
                                             bool wanted_subscription)
{
  SubscribeExpression *subscription = nullptr;
  GError *error = nullptr;
  gboolean ok = wse_url_params_to_subscription(
      topic_value, content_value, wanted_subscription ? &subscription : nullptr, &error);
  return outcome(ok, error, subscription, wanted_subscription);
}

inline std::string describe(const Conversion &c)
{
  if (c.ok)
    return "ok: " + c.calls;
  return "error " + std::to_string(c.code) + ": " + c.message;
}

// The same outcome, calls aside (validation makes none).
inline bool same_result(const Conversion &a, const Conversion &b)
{
  return a.ok == b.ok && a.code == b.code && a.message == b.message;
}

} // namespace wse_fuzz

#endif
