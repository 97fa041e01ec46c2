// SPDX-License-Identifier: MIT
// What a daemon asks of the library itself: its version at run time, and the registered type of
// the error codes.
#include "wse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A required version as offsets from the library's own, so that the rows hold at any version.
struct VersionCase {
  const char *name;
  int major, minor, micro;
  const char *mismatch; // nullptr: compatible
};

const VersionCase version_cases[] = {
    {"Same", 0, 0, 0, nullptr},
    {"NewerMicro", 0, 0, 1, "wse version too old (micro mismatch)"},
    {"NewerMinor", 0, 1, 0, "wse version too old (minor mismatch)"},
    {"NewerMinorOlderMicro", 0, 1, -1, "wse version too old (minor mismatch)"},
    {"NewerMajor", 1, 0, 0, "wse version too old (major mismatch)"},
    // Before 1.0 a minor version may change the interface.
    {"OlderMinor", 0, -1, 0,
     WSE_MAJOR_VERSION == 0 ? "wse version too new (minor mismatch)" : nullptr},
    {"OlderMinorNewerMicro", 0, -1, 5,
     WSE_MAJOR_VERSION == 0 ? "wse version too new (minor mismatch)" : nullptr},
    {"OlderMajor", -1, 0, 0, "wse version too new (major mismatch)"},
};

class Version : public testing::TestWithParam<VersionCase> {};

TEST_P(Version, Check)
{
  const VersionCase &c = GetParam();
  const int major = static_cast<int>(wse_get_major_version()) + c.major;
  const int minor = static_cast<int>(wse_get_minor_version()) + c.minor;
  const int micro = static_cast<int>(wse_get_micro_version()) + c.micro;
  if (major < 0 || minor < 0 || micro < 0)
    GTEST_SKIP() << "no such version below " << WSE_MAJOR_VERSION << "." << WSE_MINOR_VERSION << "."
                 << WSE_MICRO_VERSION;
  const char *mismatch = wse_check_version(static_cast<guint>(major), static_cast<guint>(minor),
                                           static_cast<guint>(micro));
  if (c.mismatch == nullptr)
    EXPECT_EQ(mismatch, nullptr) << mismatch;
  else
    EXPECT_STREQ(mismatch, c.mismatch);
}

INSTANTIATE_TEST_SUITE_P(Table, Version, testing::ValuesIn(version_cases),
                         [](const testing::TestParamInfo<VersionCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(LibraryVersion, IsTheHeadersOne)
{
  EXPECT_EQ(wse_get_major_version(), static_cast<guint>(WSE_MAJOR_VERSION));
  EXPECT_EQ(wse_get_minor_version(), static_cast<guint>(WSE_MINOR_VERSION));
  EXPECT_EQ(wse_get_micro_version(), static_cast<guint>(WSE_MICRO_VERSION));
}

// Every code by its name and nick, in the order of its number.
TEST(ErrorType, NamesEveryCode)
{
  auto *type_class = static_cast<GEnumClass *>(g_type_class_ref(WSE_TYPE_ERROR));
  std::string names;
  for (int code = 0; code <= WSE_ERROR_FAILED; ++code) {
    const GEnumValue *value = g_enum_get_value(type_class, code);
    ASSERT_NE(value, nullptr) << code;
    names += std::string(value->value_name) + "/" + value->value_nick + " ";
  }
  EXPECT_EQ(names,
            "WSE_ERROR_TOPIC_DIALECT/topic-dialect WSE_ERROR_CONTENT_DIALECT/content-dialect "
            "WSE_ERROR_TOPIC_PARSE/topic-parse WSE_ERROR_CONTENT_PARSE/content-parse "
            "WSE_ERROR_NO_MATCH/no-match WSE_ERROR_TOO_COMPLEX/too-complex "
            "WSE_ERROR_FAILED/failed ");
  EXPECT_EQ(type_class->n_values, static_cast<guint>(WSE_ERROR_FAILED + 1));
  g_type_class_unref(type_class);
}

} // namespace

namespace {

TEST(HabitsType, IsFlagsWithANickPerHabit)
{
  ASSERT_TRUE(G_TYPE_IS_FLAGS(WSE_TYPE_HABITS));
  auto *type_class = static_cast<GFlagsClass *>(g_type_class_ref(WSE_TYPE_HABITS));
  std::string nicks;
  for (guint bit = 1; bit < WSE_HABIT_ALL; bit <<= 1) {
    const GFlagsValue *value = g_flags_get_first_value(type_class, bit);
    ASSERT_NE(value, nullptr) << bit;
    nicks += std::string(value->value_nick) + " ";
  }
  EXPECT_EQ(nicks, "no-dialect unbound-tns1 single-quotes blanks empty ");
  g_type_class_unref(type_class);
}

} // namespace
