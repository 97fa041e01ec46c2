// SPDX-License-Identifier: MIT
// A serializer's verdict as a daemon uses it: its name for the log, the same as the nick of its
// registered enumeration value, and whether the event goes out.
#include "wse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VerdictCase {
  const char *name;
  WsePropertyResult result;
  const char *text;
  gboolean must_send;
};

const VerdictCase verdict_cases[] = {
    {"Initialized", WSE_PROPERTY_INITIALIZED, "initialized", TRUE},
    {"Changed", WSE_PROPERTY_CHANGED, "changed", TRUE},
    {"Deleted", WSE_PROPERTY_DELETED, "deleted", TRUE},
    {"Ignore", WSE_PROPERTY_IGNORE, "ignore", FALSE},
    {"NotProperty", WSE_PROPERTY_NOT_PROPERTY, "not-property", FALSE},
};

class Verdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, NameAndSending)
{
  const VerdictCase &c = GetParam();
  EXPECT_STREQ(wse_property_result_to_string(c.result), c.text);
  EXPECT_EQ(wse_property_result_must_send(c.result), c.must_send);
  auto *type_class = static_cast<GEnumClass *>(g_type_class_ref(WSE_TYPE_PROPERTY_RESULT));
  const GEnumValue *value = g_enum_get_value(type_class, c.result);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value->value_nick, c.text);
  g_type_class_unref(type_class);
}

INSTANTIATE_TEST_SUITE_P(Table, Verdict, testing::ValuesIn(verdict_cases),
                         [](const testing::TestParamInfo<VerdictCase> &info) {
                           return std::string(info.param.name);
                         });

// The table covers the enumeration: a value added to it must be added here too.
TEST(VerdictType, HasExactlyTheTabledValues)
{
  auto *type_class = static_cast<GEnumClass *>(g_type_class_ref(WSE_TYPE_PROPERTY_RESULT));
  EXPECT_EQ(type_class->n_values, G_N_ELEMENTS(verdict_cases));
  EXPECT_STREQ(g_type_name(WSE_TYPE_PROPERTY_RESULT), "WsePropertyResult");
  g_type_class_unref(type_class);
}

TEST(VerdictType, NoVerdictIsSentOrNamed)
{
  const auto stray = static_cast<WsePropertyResult>(99);
  EXPECT_FALSE(wse_property_result_must_send(stray));
  GLogFunc previous = g_log_set_default_handler(
      [](const char *, GLogLevelFlags, const char *, gpointer) {}, nullptr);
  EXPECT_EQ(wse_property_result_to_string(stray), nullptr);
  g_log_set_default_handler(previous, nullptr);
}

} // namespace
