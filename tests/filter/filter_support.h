/* SPDX-License-Identifier: MIT */
// Helpers for tests that convert whole filters: owning handles and the recorded calls.
#ifndef WSE_TESTS_FILTER_SUPPORT_H
#define WSE_TESTS_FILTER_SUPPORT_H

#include "platform/host_events.h"
#include "wse.h"
#include "wse_config.h"

#include <memory>
#include <string>
#include <vector>

namespace wse_test {

struct SubscriptionDeleter {
  void operator()(SubscribeExpression *e) const { subscribe_expression_free(e); }
};
using Subscription = std::unique_ptr<SubscribeExpression, SubscriptionDeleter>;

inline std::string calls(SubscribeExpression *subscription)
{
  char *text = subscribe_expression_to_string(subscription);
  std::string out = text;
  g_free(text);
  return out;
}

// Converts and returns the recorded calls, or "error <code>: <message>".
inline std::string convert(WseFilter *filter)
{
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  if (!wse_filter_to_subscription(filter, &made, &error)) {
    std::string out = "error " + std::to_string(error->code) + ": " + error->message;
    g_error_free(error);
    return out;
  }
  Subscription owned(made);
  return calls(made);
}

// Every value of WseLimit, as the enumeration's type registers them: tables with a row per
// limit check themselves against it, so that a new limit cannot go without its rows.
inline std::vector<WseLimit> all_limits()
{
  auto *limits = static_cast<GEnumClass *>(g_type_class_ref(WSE_TYPE_LIMIT));
  std::vector<WseLimit> all;
  for (guint i = 0; i < limits->n_values; ++i)
    all.push_back(static_cast<WseLimit>(limits->values[i].value));
  g_type_class_unref(limits);
  return all;
}

} // namespace wse_test

#endif
