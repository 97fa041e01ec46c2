// SPDX-License-Identifier: MIT
// Another library of the process registered one of the node classes' names first (the build
// names it, TAKEN_TYPE_NAME): every conversion fails with WSE_ERROR_FAILED, however often it is
// called, and nothing is logged. It poisons the process's type system, so it runs on its own.
#include "wse.h"

#include <gtest/gtest.h>
#include <glib-object.h>

#include <functional>
#include <string>

namespace {

struct ClashCase {
  const char *name;
  std::function<gboolean(GError **)> convert;
};

WseFilter *topic_filter()
{
  WseFilter *filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:A");
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER,
                                 "boolean(//SimpleItem[@Name=\"x\"])");
  return filter;
}

class TypeClash : public testing::TestWithParam<ClashCase> {
protected:
  static void SetUpTestSuite()
  {
    // Any message at all would be a fault here: GLib's own warning for a taken name among them.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
    ASSERT_NE(g_type_register_static_simple(G_TYPE_OBJECT, TAKEN_TYPE_NAME, sizeof(GObjectClass),
                                            nullptr, sizeof(GObject), nullptr,
                                            static_cast<GTypeFlags>(0)),
              G_TYPE_INVALID);
  }
};

TEST_P(TypeClash, ConversionFails)
{
  // Twice: the first failure must not leave the next caller waiting.
  for (int round = 0; round < 2; ++round) {
    GError *error = nullptr;
    EXPECT_FALSE(GetParam().convert(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_FAILED));
    EXPECT_NE(std::string(error->message).find("'" TAKEN_TYPE_NAME "'"), std::string::npos)
        << error->message;
    g_error_free(error);
  }
}

const ClashCase clash_cases[] = {
    {"Subscription",
     [](GError **error) {
       g_autoptr(WseFilter) filter = topic_filter();
       auto *sentinel = reinterpret_cast<SubscribeExpression *>(0x1);
       SubscribeExpression *made = sentinel;
       gboolean done = wse_filter_to_subscription(filter, &made, error);
       EXPECT_EQ(made, sentinel);
       return done;
     }},
    {"EmptyFilterValidation",
     [](GError **error) {
       g_autoptr(WseFilter) filter = wse_filter_new();
       return wse_filter_to_subscription(filter, nullptr, error);
     }},
    {"UrlParams",
     [](GError **error) {
       g_autoptr(WseFilter) filter = topic_filter();
       char *sentinel = reinterpret_cast<char *>(0x1);
       char *text = sentinel;
       gboolean done = wse_filter_to_url_params(filter, &text, error);
       EXPECT_EQ(text, sentinel);
       return done;
     }},
    {"FromUrlParams",
     [](GError **error) {
       SubscribeExpression *made = nullptr;
       gboolean done = wse_url_params_to_subscription(
           "onvif:A", "boolean%28%2F%2FSimpleItem%5B%40Name%3D%22x%22%5D%29", &made, error);
       EXPECT_EQ(made, nullptr);
       return done;
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, TypeClash, testing::ValuesIn(clash_cases),
                         [](const testing::TestParamInfo<ClashCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
