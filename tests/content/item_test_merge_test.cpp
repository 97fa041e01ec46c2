#include "parse_leak_check.h"
#include "util/gobject_ptr.h"

namespace {

using wse::Ref;
using wse_test::ParseLeakCheck;
using wse_test::printed;

using ItemTestMerge = ParseLeakCheck;

Ref<Expression> take(Expression *node)
{
  return Ref<Expression>::take(node);
}

// Nodes the merge does not rewrite reappear in the result itself, and the input keeps its form.
TEST_F(ItemTestMerge, SharesUnchangedNodesAndLeavesTheInputAlone)
{
  auto constant = take(true_const_new());
  auto other = take(not_equal_op_new("k", nullptr, nullptr));
  auto input = take(and_op_new_take(static_cast<Expression *>(g_object_ref(constant.get())),
                                    static_cast<Expression *>(g_object_ref(other.get())), nullptr));
  char *before = expression_to_string(input.get());

  auto merged = take(wse_item_test_merge(input.get(), "A", nullptr, nullptr));
  ASSERT_TRUE(IS_AND_OP(merged.get()));
  GSList *children = and_op_get_children(merged.get());
  ASSERT_EQ(g_slist_length(children), 3u);
  EXPECT_EQ(children->data, constant.get());
  EXPECT_EQ(children->next->data, other.get());
  EXPECT_EQ(printed(static_cast<Expression *>(g_object_ref(children->next->next->data))),
            "'A' == NULL == NULL");

  char *after = expression_to_string(input.get());
  EXPECT_STREQ(after, before);
  g_free(before);
  g_free(after);
  EXPECT_EQ(printed(wse_item_test_merge(constant.get(), "A", "B", "onvif")), "'true'");
}

// The name space of a test takes part like key and value.
TEST_F(ItemTestMerge, NameSpacesConflictAndComplete)
{
  auto choice = take(or_op_new_take(equal_op_new("k", nullptr, nullptr),
                                    equal_op_new(nullptr, nullptr, "onvif"), nullptr));
  EXPECT_EQ(printed(wse_item_test_merge(choice.get(), nullptr, "v", "vimo")),
            "or('k' == 'v' == 'vimo', 'false')");

  auto both = take(and_op_new_take(equal_op_new("k", nullptr, "onvif"),
                                   equal_op_new(nullptr, "v", "onvif"), nullptr));
  EXPECT_EQ(printed(wse_item_test_merge(both.get(), nullptr, nullptr, nullptr)), "'false'");

  auto single = take(and_op_new_take(equal_op_new(nullptr, "v", nullptr), nullptr));
  EXPECT_EQ(printed(wse_item_test_merge(single.get(), "k", nullptr, "onvif")),
            "'k' == 'v' == 'onvif'");
}

// A comparison right under not( ) is completed by the context, or conflicts with it.
TEST_F(ItemTestMerge, NegatedComparisonUsesTheContext)
{
  auto value = take(not_op_new_take(equal_op_new(nullptr, "B", nullptr)));
  EXPECT_EQ(printed(wse_item_test_merge(value.get(), "A", nullptr, nullptr)),
            "not('A' == 'B' == NULL)");
  EXPECT_EQ(printed(wse_item_test_merge(value.get(), nullptr, "C", nullptr)), "not('false')");
  EXPECT_EQ(printed(wse_item_test_merge(value.get(), nullptr, nullptr, nullptr)),
            "not(NULL == 'B' == NULL)");
}

} // namespace
