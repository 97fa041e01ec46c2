/* SPDX-License-Identifier: MIT */
// Helpers shared by the fuzz targets: turning input bytes into texts, failing loudly, and
// checking that an input leaves no node, parse string or event behind.
#ifndef WSE_FUZZ_FUZZ_SUPPORT_H
#define WSE_FUZZ_FUZZ_SUPPORT_H

#include "content/content_parse.h"
#include "expression/expression.h"
#include "platform_host.h"
#include "util/gobject_ptr.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace wse_fuzz {

using wse::Expression;
using wse::expression_live_count;
using wse::wse_content_parse_live_strings;

// A broken invariant is a finding: report it and abort, which both the fuzzing engine and the
// replay driver treat as a crash.
[[noreturn]] inline void fail(const char *what, const std::string &detail = std::string())
{
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (!detail.empty())
    std::fprintf(stderr, "  %s\n", detail.c_str());
  std::abort();
}

inline void check(bool condition, const char *what, const std::string &detail = std::string())
{
  if (!condition)
    fail(what, detail);
}

// A failed g_return_if_fail inside the library means hostile input reached a caller bug; make
// it (and any warning) abort instead of printing and going on.
inline void init()
{
  static const bool done = [] {
    g_log_set_always_fatal(
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_FATAL_MASK));
    return true;
  }();
  (void)done;
}

inline std::string_view bytes(const uint8_t *data, size_t size)
{
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

// The pieces of text between separators, empty ones included; at most limit pieces, the last
// one keeping the rest of the text.
inline std::vector<std::string> split(std::string_view text, char separator,
                                      size_t limit = SIZE_MAX)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  while (pieces.size() + 1 < limit) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos)
      break;
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// The library takes NUL-terminated strings: an input byte 0 ends the text there.
inline std::string c_text(std::string_view text)
{
  return std::string(text.substr(0, text.find('\0')));
}

inline std::string tree_text(Expression *tree)
{
  if (tree == nullptr)
    return "(none)";
  wse::GCharPtr text(expression_to_string(tree));
  return text.get();
}

inline std::string subscription_text(SubscribeExpression *subscription)
{
  wse::GCharPtr text(subscribe_expression_to_string(subscription));
  return text.get();
}

struct SubscriptionDeleter {
  void operator()(SubscribeExpression *s) const { subscribe_expression_free(s); }
};
using SubscriptionPtr = std::unique_ptr<SubscribeExpression, SubscriptionDeleter>;

// Counts of what an input may create and must release again: expression nodes, strings of the
// content parser, platform events.
class LeakCheck {
public:
  LeakCheck()
      : nodes_(expression_live_count()), strings_(wse_content_parse_live_strings()),
        events_(event_live_count())
  {
  }
  LeakCheck(const LeakCheck &) = delete;
  LeakCheck &operator=(const LeakCheck &) = delete;
  ~LeakCheck()
  {
    check(expression_live_count() == nodes_, "expression nodes left alive",
          std::to_string(expression_live_count() - nodes_) + " more than before");
    check(wse_content_parse_live_strings() == strings_, "content parse strings left alive");
    check(event_live_count() == events_, "platform events left alive",
          std::to_string(event_live_count() - events_) + " more than before");
  }

private:
  int nodes_;
  int strings_;
  int events_;
};

} // namespace wse_fuzz

#endif
