/* SPDX-License-Identifier: MIT */
// Helpers for tests that convert whole filters: owning handles and the recorded calls.
#ifndef WSE_TESTS_FILTER_SUPPORT_H
#define WSE_TESTS_FILTER_SUPPORT_H

#include "platform/host_events.h"
#include "wse.h"
#include "wse_config.h"

#include <memory>
#include <string>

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

} // namespace wse_test

#endif
