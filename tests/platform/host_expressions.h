/* SPDX-License-Identifier: MIT */
// Subscription expressions for the platform's own tests: ownership by unique_ptr, and the
// adapter's record of the calls as a std::string.
#ifndef WSE_TESTS_PLATFORM_HOST_EXPRESSIONS_H
#define WSE_TESTS_PLATFORM_HOST_EXPRESSIONS_H

#include "platform_host.h"

#include <glib.h>

#include <memory>
#include <string>

namespace wse_test {

struct ExpressionFree {
  void operator()(SubscribeExpression *e) const { subscribe_expression_free(e); }
};
using ExpressionPtr = std::unique_ptr<SubscribeExpression, ExpressionFree>;

inline std::string text_of(SubscribeExpression *e)
{
  char *text = subscribe_expression_to_string(e);
  std::string result = text != nullptr ? text : "(NULL)";
  g_free(text);
  return result;
}

} // namespace wse_test

#endif
