// SPDX-License-Identifier: MIT
#include "literal_item_test_merge.h"
#include "parse_leak_check.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <random>
#include <string>
#include <vector>

namespace {

using wse::and_op_get_children;
using wse::and_op_new_take;
using wse::equal_op_new;
using wse::Expression;
using wse::expression_to_string;
using wse::not_equal_op_new;
using wse::not_op_new_take;
using wse::or_op_new_take;
using wse::Ref;
using wse::true_const_new;
using wse::wse_content_filter_parse;
using wse_test::ParseLeakCheck;
using wse_test::printed;

using ItemTestMerge = ParseLeakCheck;

// The reference's own rules, on contexts and name spaces that the grammar never makes.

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

  auto merged = take(wse_test::literal_item_test_merge(input.get(), "A", nullptr, nullptr));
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
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(constant.get(), "A", "B", "onvif")),
            "'true'");
}

// The name space of a test takes part like key and value.
TEST_F(ItemTestMerge, NameSpacesConflictAndComplete)
{
  auto choice = take(or_op_new_take(equal_op_new("k", nullptr, nullptr),
                                    equal_op_new(nullptr, nullptr, "onvif"), nullptr));
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(choice.get(), nullptr, "v", "vimo")),
            "or('k' == 'v' == 'vimo', 'false')");

  auto both = take(and_op_new_take(equal_op_new("k", nullptr, "onvif"),
                                   equal_op_new(nullptr, "v", "onvif"), nullptr));
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(both.get(), nullptr, nullptr, nullptr)),
            "'false'");

  auto single = take(and_op_new_take(equal_op_new(nullptr, "v", nullptr), nullptr));
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(single.get(), "k", nullptr, "onvif")),
            "'k' == 'v' == 'onvif'");
}

// A comparison right under not( ) is completed by the context, or conflicts with it.
TEST_F(ItemTestMerge, NegatedComparisonUsesTheContext)
{
  auto value = take(not_op_new_take(equal_op_new(nullptr, "B", nullptr)));
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(value.get(), "A", nullptr, nullptr)),
            "not('A' == 'B' == NULL)");
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(value.get(), nullptr, "C", nullptr)),
            "not('false')");
  EXPECT_EQ(printed(wse_test::literal_item_test_merge(value.get(), nullptr, nullptr, nullptr)),
            "not(NULL == 'B' == NULL)");
}

// A predicate's text and the tree of nodes the grammar's rules stand for (before the merge).
struct Predicate {
  std::string text;
  Ref<Expression> tree;
};

class PredicateSource {
public:
  explicit PredicateSource(unsigned seed) : rng_(seed) {}

  Predicate make(int depth)
  {
    switch (depth > 0 ? below(5) : below(2)) {
    case 0: {
      std::string key = below(2) ? "x" : "y";
      return {"@Name=\"" + key + "\"", take(equal_op_new(key.c_str(), nullptr, nullptr))};
    }
    case 1: {
      std::string value = below(2) ? "1" : "2";
      return {"@Value=\"" + value + "\"", take(equal_op_new(nullptr, value.c_str(), nullptr))};
    }
    case 2:
    case 3: {
      // Parentheses keep the tree as generated and make no node.
      Predicate left = make(depth - 1), right = make(depth - 1);
      const bool is_and = depth % 2 == 0 ? below(3) != 0 : below(3) == 0;
      Expression *node = is_and
                             ? and_op_new_take(left.tree.release(), right.tree.release(), nullptr)
                             : or_op_new_take(left.tree.release(), right.tree.release(), nullptr);
      return {"(" + left.text + (is_and ? ") and (" : ") or (") + right.text + ")", take(node)};
    }
    default: {
      Predicate operand = make(depth - 1);
      return {"not(" + operand.text + ")", take(not_op_new_take(operand.tree.release()))};
    }
    }
  }

private:
  int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::mt19937 rng_;
};

// The parse merges its records of a predicate as the reference merges the nodes they stand for,
// also where predicates nest as deep as the bound allows.
TEST_F(ItemTestMerge, ParseAgreesWithTheReference)
{
  PredicateSource source(1313);
  for (int n = 0; n < 3000; ++n) {
    Predicate predicate = source.make(1 + n % 6);
    const std::string text = "boolean(//SimpleItem[" + predicate.text + "])";
    char *message = nullptr;
    const std::string parsed = printed(wse_content_filter_parse(text.c_str(), &message));
    ASSERT_EQ(message, nullptr) << message;
    ASSERT_EQ(parsed, printed(wse_test::literal_item_test_merge(predicate.tree.get(), nullptr,
                                                                nullptr, nullptr)))
        << text;
  }

  // A chain of conjunctions under negations, as deep as the bound (each conjunction's first
  // operand a negation, so no parentheses, which count a level each): the reference recurses
  // on this thread's large stack.
  Predicate deep = {"@Name=\"x\"", take(equal_op_new("x", nullptr, nullptr))};
  for (int level = 1; level < WSE_MAX_FILTER_DEPTH - 1; ++level) {
    Expression *value = equal_op_new(nullptr, std::to_string(level).c_str(), nullptr);
    deep.text = level % 2 ? "not(" + deep.text + ")"
                          : deep.text + " and @Value=\"" + std::to_string(level) + "\"";
    deep.tree = take(level % 2 ? not_op_new_take(deep.tree.release())
                               : and_op_new_take(deep.tree.release(), value, nullptr));
    if (level % 2)
      g_object_unref(value);
  }
  char *message = nullptr;
  EXPECT_EQ(printed(wse_content_filter_parse(("boolean(//SimpleItem[" + deep.text + "])").c_str(),
                                             &message)),
            printed(wse_test::literal_item_test_merge(deep.tree.get(), nullptr, nullptr, nullptr)));
  EXPECT_EQ(message, nullptr);
}

// The merge takes only what the parser writes, operands before their connectives: any other
// index fails it, with nothing made, rather than reading outside the records or looping. The
// connective's first operand is merged before its second is found bad.
TEST_F(ItemTestMerge, RecordsThatNameNoEarlierRecordFailTheMerge)
{
  using wse::WsePredicateRecord;
  const guint kNone = G_MAXUINT;
  struct {
    const char *name;
    std::vector<WsePredicateRecord> records;
    guint root;
  } const cases[] = {
      {"root past the end", {{wse::WSE_PREDICATE_NAME, "a", 1, 0, 0}}, 1},
      {"operand past the end",
       {{wse::WSE_PREDICATE_NAME, "a", 1, 0, 0}, {wse::WSE_PREDICATE_OR, nullptr, 0, 0, 7}},
       1},
      {"own index",
       {{wse::WSE_PREDICATE_VALUE, "v", 1, 0, 0}, {wse::WSE_PREDICATE_NOT, nullptr, 0, 1, kNone}},
       1},
      {"later record",
       {{wse::WSE_PREDICATE_NOT, nullptr, 0, 1, kNone}, {wse::WSE_PREDICATE_NAME, "a", 1, 0, 0}},
       0},
      {"failed operand",
       {{wse::WSE_PREDICATE_NAME, "a", 1, 0, 0},
        {wse::WSE_PREDICATE_OR, nullptr, 0, 0, 0},
        {wse::WSE_PREDICATE_AND, nullptr, 0, 1, kNone}},
       2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<guint>(c.records.size());
    EXPECT_EQ(wse::wse_item_test_merge_predicate(c.records.data(), n, c.root), nullptr);
    wse::WseItemTestCost cost = {0, 0};
    EXPECT_FALSE(wse::wse_item_test_merge_cost(c.records.data(), n, c.root, &cost));
  }
}

} // namespace
