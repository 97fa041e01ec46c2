/* SPDX-License-Identifier: MIT */
// Leak checks for parses: no expression node and no registered string may outlive a test.
#ifndef WSE_TESTS_CONTENT_PARSE_LEAK_CHECK_H
#define WSE_TESTS_CONTENT_PARSE_LEAK_CHECK_H

#include "content/content_parse.h"
#include "support/node_count.h"

#include <string>

namespace wse_test {

using wse::Expression;
using wse::wse_content_parse_live_strings;

class ParseLeakCheck : public NodeLeakCheck {
protected:
  void SetUp() override
  {
    NodeLeakCheck::SetUp();
    strings_before_ = wse_content_parse_live_strings();
  }
  void TearDown() override
  {
    EXPECT_EQ(wse_content_parse_live_strings(), strings_before_) << "registered strings leaked";
    NodeLeakCheck::TearDown();
  }

private:
  int strings_before_ = 0;
};

// The printed form of a tree; releases the caller's reference.
inline std::string printed(Expression *tree)
{
  if (tree == nullptr)
    return "(none)";
  char *text = expression_to_string(tree);
  std::string out = text;
  g_free(text);
  g_object_unref(tree);
  return out;
}

// Table rows name themselves: in test names and when a row is printed.
template <typename Row> std::string row_name(const testing::TestParamInfo<Row> &info)
{
  return info.param.name;
}

} // namespace wse_test

#endif
