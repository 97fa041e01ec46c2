// SPDX-License-Identifier: MIT
// Threads: finished trees are shared read-only between threads, and separate filters convert on
// several threads at once.
#include "content/content_filter.h"
#include "expression/normalize.h"
#include "filter/filter.h"
#include "filter/filter_support.h"
#include "support/node_count.h"
#include "topic/topic_filter.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using wse::and_op_add;
using wse::and_op_new;
using wse::Expression;
using wse::expression_normalize;
using wse::expression_to_string;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

using wse_test::Subscription;

// Runs conversions on several threads at once and checks that they come out as they do on one.
// Where results are compared, the expected text is made on the main thread first and only read by
// the workers. Workers report through atomic counters or through array slots of their own, and the
// main thread checks these after joining them all. One test shares compiled trees between threads,
// while the others give each thread its own filters.
constexpr int kThreads = 8;
constexpr int kRounds = 50;

const char *const topic_text = "tns1:Device/Trigger|tnsvimo:IO//.";
const char *const content_text =
    "boolean(//SimpleItem[@Name=\"port\" and (@Value=\"1\" or @Value=\"2\")]) and "
    "not(boolean(//SimpleItem[@Name=\"state\" and @Value=\"off\"]))";

// The variant adds an alternative with its own value to the content, so every thread expects
// different calls and a result that leaked across from another thread would show up. The caller
// owns the filter.
WseFilter *typical_filter(int variant)
{
  WseFilter *filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", WSE_DIALECT_CONCRETE_SET, topic_text);
  std::string content = std::string(content_text) + " or boolean(//SimpleItem[@Value=\"" +
                        std::to_string(variant) + "\"])";
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content.c_str());
  return filter;
}

// Each thread gets a copy of work, but a lambda that captures by reference still shares the
// caller's locals. That is sound because all threads are joined before the return.
template <typename Work> void on_threads(Work work)
{
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(work, t);
  for (auto &thread : threads)
    thread.join();
}

class Threads : public wse_test::NodeLeakCheck {};

TEST_F(Threads, SeparateFiltersConvertAtOnce)
{
  // The expected calls, made on this thread.
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    g_autoptr(WseFilter) filter = typical_filter(t);
    expected.push_back(wse_test::convert(filter));
    // An error text would compare equal on every thread as well, so a failure here must stop the
    // test before the threads start.
    ASSERT_EQ(expected.back().rfind("error", 0), std::string::npos) << expected.back();
  }
  std::atomic<int> mismatches{0};
  on_threads([&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      g_autoptr(WseFilter) filter = typical_filter(t);
      if (wse_test::convert(filter) != expected[t])
        ++mismatches;
      char *params = nullptr;
      if (!wse_filter_to_url_params(filter, &params, nullptr))
        ++mismatches;
      // On failure params is still null, which g_free accepts.
      g_free(params);
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Threads, FinishedTreesAreSharedReadOnly)
{
  // One compiled filter; its trees are normalised, referenced and released on every thread.
  g_autoptr(WseFilter) filter = typical_filter(0);
  // Called for its side effect: it leaves a compiled tree on each entry, and the two fields read
  // next are null until then.
  ASSERT_TRUE(wse_filter_to_subscription(filter, nullptr, nullptr));
  Expression *topic = static_cast<WseTopicFilter *>(filter->topic_filters->data)->compiled;
  Expression *content = static_cast<WseContentFilter *>(filter->content_filters->data)->compiled;
  // The filter keeps its own references to both trees, so the conjunction is handed an extra one
  // of each.
  auto conjunction = wse::Ref<Expression>::take(
      and_op_new_take(static_cast<Expression *>(g_object_ref(topic)),
                      static_cast<Expression *>(g_object_ref(content)), nullptr));
  auto reference = wse::Ref<Expression>::take(expression_normalize(conjunction.get()));
  wse::GCharPtr expected(expression_to_string(reference.get()));

  std::atomic<int> mismatches{0};
  on_threads([&](int) {
    for (int round = 0; round < kRounds; ++round) {
      // The root is private to the round and only the two trees below it are shared, so the
      // threads meet in the trees' reference counts, which GObject changes atomically.
      auto shared = wse::Ref<Expression>::take(and_op_new(nullptr));
      and_op_add(shared.get(), topic);
      and_op_add(shared.get(), content);
      auto normal = wse::Ref<Expression>::take(expression_normalize(shared.get()));
      wse::GCharPtr text(expression_to_string(normal.get()));
      if (g_strcmp0(text.get(), expected.get()) != 0)
        ++mismatches;
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Threads, UrlParametersConvertAtOnce)
{
  std::atomic<int> failures{0};
  on_threads([&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      SubscribeExpression *made = nullptr;
      // For t = 3 this decodes to boolean(//SimpleItem[@Value="3"]).
      std::string content =
          "boolean%28%2F%2FSimpleItem%5B%40Value%3D%22" + std::to_string(t) + "%22%5D%29";
      if (!wse_url_params_to_subscription("onvif:Device//.,onvif:Device/vimo:IO", content.c_str(),
                                          &made, nullptr))
        ++failures;
      Subscription owned(made);
    }
  });
  EXPECT_EQ(failures.load(), 0);
}

// The error domain is made on first use: threads that meet their first error together must
// not race on it. Nothing in this test names the domain before the threads do.
TEST_F(Threads, FirstErrorsOnManyThreadsAtOnce)
{
  constexpr int kMany = 16;
  // A starting gate: each thread builds its filter, counts itself down and yields until the count
  // is zero, so that all of them enter the failing conversion as close together as possible.
  std::atomic<int> waiting{kMany};
  std::vector<GQuark> domains(kMany, 0);
  // Starts at -1 because 0 is a real code, that of the unsupported dialect expected below; a
  // thread that got no error would otherwise look right.
  std::vector<int> codes(kMany, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kMany; ++t) {
    // t is captured by value since the loop goes on changing it. Each thread writes only its own
    // elements of the two vectors, so they need no lock.
    threads.emplace_back([&, t] {
      g_autoptr(WseFilter) filter = wse_filter_new();
      wse_filter_add_topic_expression(filter, "tns1", nullptr, "urn:unknown", "tns1:A");
      waiting.fetch_sub(1);
      while (waiting.load() > 0)
        std::this_thread::yield();
      GError *error = nullptr;
      if (!wse_filter_to_subscription(filter, nullptr, &error)) {
        domains[t] = error->domain;
        codes[t] = error->code;
        g_error_free(error);
      }
    });
  }
  for (auto &thread : threads)
    thread.join();
  // Looked up by its string, and only after the join, so the main thread does not set up the
  // domain ahead of the workers.
  const GQuark expected = g_quark_from_static_string("ws-event-error-quark");
  for (int t = 0; t < kMany; ++t) {
    EXPECT_EQ(domains[t], expected) << "thread " << t;
    EXPECT_EQ(codes[t], WSE_ERROR_TOPIC_DIALECT) << "thread " << t;
  }
  EXPECT_EQ(WSE_ERROR, expected);
}

} // namespace
