/* SPDX-License-Identifier: MIT */
// Counting live expression nodes, so that tests can check that nothing survives them.
#ifndef WSE_TESTS_NODE_COUNT_H
#define WSE_TESTS_NODE_COUNT_H

#include <gtest/gtest.h>

#include "expression/expression.h"

namespace wse_test {

using wse::expression_live_count;

// Live instances of all node classes together.
inline int live_nodes()
{
  return expression_live_count();
}

// A fixture that fails a test which leaves nodes alive.
class NodeLeakCheck : public testing::Test {
protected:
  void SetUp() override { before_ = live_nodes(); }
  void TearDown() override { EXPECT_EQ(live_nodes(), before_) << "expression nodes leaked"; }

private:
  int before_ = 0;
};

} // namespace wse_test

#endif
