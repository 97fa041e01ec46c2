// SPDX-License-Identifier: MIT
// The platform's subscription expressions as the adapter records them: no event is needed, so
// this side checks on its own (what they match is in match_test.cpp).
#include "platform/host_expressions.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using wse_test::ExpressionPtr;
using wse_test::text_of;

namespace {

TEST(HostSubscribe, NoCallsGiveEmptyText)
{
  ExpressionPtr e(subscribe_expression_new());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(text_of(e.get()), "");
}

TEST(HostSubscribe, RecordsEveryCallInOrder)
{
  ExpressionPtr e(subscribe_expression_new());
  subscribe_expression_add_key_value(e.get(), "topic0", "A");
  subscribe_expression_set_name_space(e.get(), "topic0", "tns1");
  subscribe_expression_add_not_key(e.get(), "topic1");
  subscribe_expression_or(e.get());
  subscribe_expression_add_key_value(e.get(), "topic0", "B");
  // Calls are joined by "; " and arguments by ", ". The name space call is listed at its own place
  // and not merged into the condition it narrows.
  EXPECT_EQ(text_of(e.get()), "add_key_value(topic0, A); set_name_space(topic0, tns1); "
                              "add_not_key(topic1); or; add_key_value(topic0, B)");

  ExpressionPtr all(subscribe_expression_new());
  subscribe_expression_add_key(all.get(), "k");
  subscribe_expression_add_value(all.get(), "v w");
  subscribe_expression_add_not_value(all.get(), "v");
  // The empty value is still printed as an argument, which leaves "k, " before the closing
  // bracket.
  subscribe_expression_add_key_not_value(all.get(), "k", "");
  // Two separators in a row are both recorded, even though no condition stands between or after
  // them.
  subscribe_expression_or(all.get());
  subscribe_expression_or(all.get());
  EXPECT_EQ(text_of(all.get()),
            "add_key(k); add_value(v w); add_not_value(v); add_key_not_value(k, ); or; or");
}

TEST(HostSubscribe, StringsAreCopied)
{
  // wse's strings live only during the call: here they are overwritten and freed right after.
  char *key = g_strdup("topic0");
  char *value = g_strdup("A");
  char *prefix = g_strdup("tns1");
  ExpressionPtr e(subscribe_expression_new());
  subscribe_expression_add_key_value(e.get(), key, value);
  subscribe_expression_set_name_space(e.get(), key, prefix);
  subscribe_expression_add_value(e.get(), value);
  for (char *text : {key, value, prefix}) {
    std::memset(text, 'x', std::strlen(text));
    g_free(text);
  }
  EXPECT_EQ(text_of(e.get()),
            "add_key_value(topic0, A); set_name_space(topic0, tns1); add_value(A)");
}

// Conversions run on several threads at once, each on an expression of its own.
TEST(HostSubscribe, ExpressionsAreBuiltOnManyThreadsAtOnce)
{
  constexpr int threads = 8, per_thread = 200;
  std::vector<std::string> last(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&last, t] {
      const std::string value = "V" + std::to_string(t);
      for (int i = 0; i < per_thread; ++i) {
        ExpressionPtr e(subscribe_expression_new());
        subscribe_expression_add_key_value(e.get(), "topic0", value.c_str());
        subscribe_expression_set_name_space(e.get(), "topic0", "tns1");
        subscribe_expression_or(e.get());
        subscribe_expression_add_not_value(e.get(), value.c_str());
        last[t] = text_of(e.get());
      }
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  for (int t = 0; t < threads; ++t) {
    const std::string value = "V" + std::to_string(t);
    EXPECT_EQ(last[t], "add_key_value(topic0, " + value + "); set_name_space(topic0, tns1); or; " +
                           "add_not_value(" + value + ")");
  }
}

} // namespace
