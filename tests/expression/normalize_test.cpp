// SPDX-License-Identifier: MIT
// Normal form: the rewriting examples, node sharing, and agreement with a truth table.
#include "expression/conjunction_form.h"
#include "expression/normal_form.h"
#include "expression/normalize.h"
#include "expression/recursive_dnf.h"
#include "expression/tree_notation.h"
#include "support/node_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wse;
using wse_test::notation;
using Node = Ref<Expression>;

// One row of a parameterized table. Both trees are written in the notation of tree_notation.h, and
// the result is compared as text, so the order of children is part of the expectation: and(c, a)
// does not match and(a, c).
struct Case {
  const char *name;
  const char *input;
  const char *expected; // nullptr: an absent result
};

// GoogleTest appends this to the name of the instantiated test, so within one table the names must
// be unique and made of letters and digits.
std::string case_name(const testing::TestParamInfo<Case> &info)
{
  return info.param.name;
}

// The tree an operation gives for the case's input, in the notation of the case.
void expect_tree(Expression *(*operation)(Expression *), const Case &c)
{
  wse_test::TreeBuilder trees;
  // parse() and the operation both hand over a new reference, which take() adopts; without it the
  // trees would outlive the test.
  Node input = Node::take(trees.parse(c.input));
  Node result = Node::take(operation(input.get()));
  // Stops here on an absent result, because notation() below reads the node without checking for
  // null.
  ASSERT_TRUE(result);
  EXPECT_EQ(notation(result.get()), c.expected);
}

class ToDnf : public wse_test::NodeLeakCheck, public testing::WithParamInterface<Case> {};

TEST_P(ToDnf, GivesTheExpectedTree)
{
  expect_tree(expression_to_dnf, GetParam());
}

// The expected texts fix an order as well as a shape. A conjunct after a disjunction moves in
// front of the distributed one: and(a, or(b, c), d) gives and(d, a, b) first. Constants are not
// folded at this stage: not(true) becomes or(and(false)). An empty OrOp is the form that cannot
// hold and or(and()) the one that holds for anything.
const Case to_dnf_cases[] = {
    {"OrFirst", "and(or(a, b), c)", "or(and(c, a), and(c, b))"},
    {"OrLast", "and(c, or(a, b))", "or(and(c, a), and(c, b))"},
    {"OrInMiddle", "and(a, or(b, c), d)", "or(and(d, a, b), and(d, a, c))"},
    {"FourConjuncts", "and(a, b, or(c, d), e)", "or(and(e, b, a, c), and(e, b, a, d))"},
    {"TwoOrs", "and(or(a, b), or(c, d))", "or(and(a, c), and(a, d), and(b, c), and(b, d))"},
    {"OrsAfterLiteral", "and(a, or(b, c), or(d, e))",
     "or(and(d, a, b), and(d, a, c), and(e, a, b), and(e, a, c))"},
    {"NestedAnd", "and(a, and(b, or(c, d)))", "or(and(b, a, c), and(b, a, d))"},
    {"OrOfLiteralAndConjunction", "or(a, and(b, c))", "or(and(a), and(b, c))"},
    {"OrSpliced", "or(and(a, b), c, or(d, e))", "or(and(a, b), and(c), and(d), and(e))"},
    {"NotOr", "not(or(a, b))", "or(and(!a, !b))"},
    {"NotOrAnd", "not(or(a, and(b, c)))", "or(and(!a, !b), and(!a, !c))"},
    {"NotAndNot", "not(and(a, not(b)))", "or(and(!a), and(b))"},
    {"DoubleNot", "not(not(a))", "or(and(a))"},
    {"NotAfterOr", "and(or(a, b), not(c))", "or(and(!c, a), and(!c, b))"},
    {"NotAndFirst", "and(not(and(a, b)), c)", "or(and(c, !a), and(c, !b))"},
    {"OrNotAnd", "or(not(a), and(b, or(c, d)))", "or(and(!a), and(b, c), and(b, d))"},
    {"EmptyOr", "or()", "or()"},
    {"EmptyAnd", "and()", "or(and())"},
    {"AndEmptyOr", "and(a, or())", "or()"},
    {"OnlyEmptyOr", "and(or())", "or()"},
    {"SingleOr", "or(a)", "or(and(a))"},
    {"NotTrue", "not(true)", "or(and(false))"},
};
INSTANTIATE_TEST_SUITE_P(Examples, ToDnf, testing::ValuesIn(to_dnf_cases), case_name);

class Normalize : public wse_test::NodeLeakCheck, public testing::WithParamInterface<Case> {};

TEST_P(Normalize, GivesTheExpectedTree)
{
  expect_tree(expression_normalize, GetParam());
}

// Unlike the table above, constants are resolved here. A term that contains false is dropped, true
// is dropped from its term, a term left empty makes the whole result true, and no terms at all
// make it false. In FalseTermThenEmpty the first term goes because of its false, then the empty
// second one decides for true.
const Case normalize_cases[] = {
    {"AndFalse", "and(a, false)", "false"},
    {"NotTrue", "not(true)", "false"},
    {"EmptyOr", "or()", "false"},
    {"AndEmptyOr", "and(a, or())", "false"},
    {"AndTrue", "and(a, true)", "or(and(a))"},
    {"OrTrue", "or(a, true)", "true"},
    {"OrEmptyAnd", "or(and(), b)", "true"},
    {"EmptyAnd", "and()", "true"},
    {"NotFalse", "not(false)", "true"},
    {"FalseTermThenEmpty", "or(and(a, false), and())", "true"},
    {"TrueDropped", "or(and(true, a), b)", "or(and(a), and(b))"},
    {"Distributed", "and(or(a, b), c)", "or(and(c, a), and(c, b))"},
};
INSTANTIATE_TEST_SUITE_P(Examples, Normalize, testing::ValuesIn(normalize_cases), case_name);

class NormalFormSharing : public wse_test::NodeLeakCheck {};

TEST_F(NormalFormSharing, DistributedConjunctIsOneNode)
{
  wse_test::TreeBuilder trees;
  Node input = Node::take(trees.parse("and(or(a, b), c)"));
  Node result = Node::take(expression_to_dnf(input.get()));
  GSList *disjuncts = or_op_get_children(result.get());
  // Must be fatal: the lines below follow disjuncts->next, which is null in a shorter list.
  ASSERT_EQ(g_slist_length(disjuncts), 2u);
  Expression *first = static_cast<Expression *>(disjuncts->data);
  Expression *second = static_cast<Expression *>(disjuncts->next->data);
  // A pointer comparison. test('c') returns the one node the builder keeps for that letter, so
  // equality in both terms shows that distribution added references to the input's node and made
  // no copies.
  EXPECT_EQ(and_op_get_children(first)->data, trees.test('c'));
  EXPECT_EQ(and_op_get_children(second)->data, trees.test('c'));
  EXPECT_EQ(and_op_get_children(first)->next->data, trees.test('a'));
}

TEST_F(NormalFormSharing, NormalFormsAreReturnedAsTheyAre)
{
  wse_test::TreeBuilder trees;
  Node normal = Node::take(trees.parse("or(and(a, b), and(c))"));
  Node same = Node::take(expression_to_dnf(normal.get()));
  // The same pointer comes back, yet it is taken as a reference of its own: normal and same each
  // release one when they go out of scope, so the operation has to add one even when it changes
  // nothing.
  EXPECT_EQ(same.get(), normal.get());

  Node conjunction = Node::take(trees.parse("and(a, b)"));
  Node wrapped = Node::take(expression_to_dnf(conjunction.get()));
  ASSERT_EQ(g_slist_length(or_op_get_children(wrapped.get())), 1u);
  // A conjunction of tests needs just an OrOp around it, and the AndOp itself becomes the child.
  EXPECT_EQ(or_op_get_children(wrapped.get())->data, conjunction.get());

  // Becomes or(and(!a), and(b)). The two negations above b cancel, so the second term must hold
  // the input's own b, whereas !a has to be a new node.
  Node negated_twice = Node::take(trees.parse("not(and(a, not(b)))"));
  Node result = Node::take(expression_to_dnf(negated_twice.get()));
  GSList *disjuncts = or_op_get_children(result.get());
  ASSERT_EQ(g_slist_length(disjuncts), 2u);
  EXPECT_EQ(and_op_get_children(static_cast<Expression *>(disjuncts->next->data))->data,
            trees.test('b'));
}

TEST_F(NormalFormSharing, NormalizeBuildsNewConjunctionsAroundTheSameTests)
{
  wse_test::TreeBuilder trees;
  Node conjunction = Node::take(trees.parse("and(a, b)"));
  Node result = Node::take(expression_normalize(conjunction.get()));
  ASSERT_TRUE(IS_OR_OP(result.get()));
  auto *term = static_cast<Expression *>(or_op_get_children(result.get())->data);
  // The counterpart to the wrapping case of expression_to_dnf: normalization makes a new AndOp
  // even when the term is already in shape, while the tests inside it are still the input's.
  EXPECT_NE(term, conjunction.get());
  EXPECT_EQ(and_op_get_children(term)->data, trees.test('a'));
}

TEST_F(NormalFormSharing, AbsentArguments)
{
  EXPECT_EQ(expression_to_dnf(nullptr), nullptr);
  EXPECT_EQ(expression_negate(nullptr), nullptr);
  EXPECT_FALSE(expression_is_literal(nullptr));
  EXPECT_FALSE(expression_is_conjunction(nullptr));
  // An instance of the base type itself is neither a test, a constant nor a connective, so there
  // is nothing to negate or rewrite and both operations answer with null.
  Node bare = Node::take(static_cast<Expression *>(g_object_new(expression_get_type(), nullptr)));
  EXPECT_EQ(expression_negate(bare.get()), nullptr);
  EXPECT_EQ(expression_to_dnf(bare.get()), nullptr);
}

// Negation follows the nesting of the connectives without recursing: a chain deeper than a
// recursive walk could go on this thread's stack comes back alternated, its test complemented.
TEST_F(NormalFormSharing, NegationOfDeepChains)
{
  // An even depth, so the last level added is an odd one and the outermost node is an OrOp; its
  // negation starts with an AndOp. The loop that checks the result repeats the parity rule of the
  // loop that builds the chain, so the two must be changed together.
  constexpr int kDepth = 200000;
  Node chain = Node::take(equal_op_new("k", "v", nullptr));
  for (int level = 0; level < kDepth; ++level) {
    Expression *other = equal_op_new("o", nullptr, nullptr);
    // The rest of the chain is the first child on odd levels and the second on even ones, which
    // lets the check below notice swapped children. release() passes the reference to the new
    // parent before chain takes over that parent.
    chain = Node::take(level % 2 ? or_op_new_take(chain.release(), other, nullptr)
                                 : and_op_new_take(other, chain.release(), nullptr));
  }
  Node negated = Node::take(expression_negate(chain.get()));
  Expression *node = negated.get();
  // Walks from the outside in, so the levels count down from the last one added. A loop is used
  // here too, since a recursive check would need as much stack as the walk this test rules out.
  for (int level = kDepth - 1; level >= 0; --level) {
    // An OrOp in place of an AndOp and back, with the children in the same order.
    ASSERT_TRUE(level % 2 ? IS_AND_OP(node) : IS_OR_OP(node)) << level;
    GSList *children = level % 2 ? and_op_get_children(node) : or_op_get_children(node);
    ASSERT_EQ(g_slist_length(children), 2u);
    Expression *other =
        static_cast<Expression *>(level % 2 ? children->next->data : children->data);
    ASSERT_TRUE(IS_NOT_EQUAL_OP(other));
    node = static_cast<Expression *>(level % 2 ? children->data : children->next->data);
  }
  ASSERT_TRUE(IS_NOT_EQUAL_OP(node));
  // The innermost test must keep its key and its value and change in kind alone.
  EXPECT_STREQ(not_equal_op_get_key(node), "k");
  EXPECT_STREQ(not_equal_op_get_value(node), "v");
}

// Property: over random trees of three tests, the normal form holds for exactly the same
// assignments as the tree, and has the promised shape.

bool holds(Expression *node, unsigned assignment)
{
  auto bit = [&](const char *key) { return ((assignment >> (key[0] - 'a')) & 1u) != 0; };
  if (IS_EQUAL_OP(node))
    return bit(equal_op_get_key(node));
  if (IS_NOT_EQUAL_OP(node))
    return !bit(not_equal_op_get_key(node));
  if (IS_TRUE_CONST(node))
    return true;
  if (IS_FALSE_CONST(node))
    return false;
  if (IS_NOT_OP(node))
    return !holds(not_op_get_child(node), assignment);
  const bool is_and = IS_AND_OP(node);
  GSList *children = is_and ? and_op_get_children(node) : or_op_get_children(node);
  // One loop serves both connectives: a conjunction is settled by the first child that fails, a
  // disjunction by the first that holds. When no child settles it the result is is_and, so an
  // empty AndOp holds and an empty OrOp does not.
  for (GSList *l = children; l != nullptr; l = l->next)
    if (holds(static_cast<Expression *>(l->data), assignment) != is_and)
      return !is_and;
  return is_and;
}

// The promised shape is a lone constant, or a non-empty OrOp of non-empty AndOps whose children
// are tests. Constants below the root, nested connectives and remaining negations are rejected,
// and so is a null node.
bool is_normalized(Expression *node)
{
  if (IS_TRUE_CONST(node) || IS_FALSE_CONST(node))
    return true;
  if (!IS_OR_OP(node) || or_op_get_children(node) == nullptr)
    return false;
  for (GSList *d = or_op_get_children(node); d != nullptr; d = d->next) {
    auto *term = static_cast<Expression *>(d->data);
    if (!IS_AND_OP(term) || and_op_get_children(term) == nullptr)
      return false;
    for (GSList *t = and_op_get_children(term); t != nullptr; t = t->next)
      if (!IS_EQUAL_OP(t->data) && !IS_NOT_EQUAL_OP(t->data))
        return false;
  }
  return true;
}

// Returns a new reference that the caller must adopt. The depth falls by one at each NotOp, AndOp
// or OrOp, which bounds the recursion.
Expression *random_tree(std::mt19937 &rng, int depth)
{
  // At depth 0 just the kinds 0 to 3 can be drawn, and those are leaves. Above that, half of the
  // eight kinds are leaves, one is a negation and three are connectives.
  std::uniform_int_distribution<int> kind(0, depth > 0 ? 7 : 3);
  switch (kind(rng)) {
  case 0:
  case 1: {
    // Three letters, matching the three bits that the truth table runs through. The second element
    // ends the C string that the constructors take.
    char key[2] = {static_cast<char>('a' + rng() % 3), 0};
    return rng() % 2 ? equal_op_new(key, nullptr, nullptr)
                     : not_equal_op_new(key, nullptr, nullptr);
  }
  case 2:
    return rng() % 4 ? equal_op_new("a", nullptr, nullptr) : true_const_new();
  case 3:
    return rng() % 4 ? equal_op_new("b", nullptr, nullptr) : false_const_new();
  case 4:
    return not_op_new_take(random_tree(rng, depth - 1));
  default: {
    const bool is_and = rng() % 2;
    Expression *node = is_and ? and_op_new(nullptr) : or_op_new(nullptr);
    // From zero to three children, so empty conjunctions and disjunctions turn up as well.
    for (unsigned n = rng() % 4; n > 0; --n) {
      Expression *child = random_tree(rng, depth - 1);
      if (is_and)
        and_op_add_take(node, child);
      else
        or_op_add_take(node, child);
    }
    return node;
  }
  }
}

TEST_F(NormalFormSharing, RandomTreesAgreeWithTheirNormalForm)
{
  // The seed is fixed so that a failure comes back on the next run. Another standard library may
  // still produce other trees, because the mapping in uniform_int_distribution is left to the
  // implementation.
  std::mt19937 rng(20261222);
  for (int i = 0; i < 2000; ++i) {
    Node tree = Node::take(random_tree(rng, 4));
    Node normal = Node::take(expression_normalize(tree.get()));
    wse::GCharPtr text(expression_to_string(tree.get()));
    SCOPED_TRACE(text.get());
    ASSERT_TRUE(is_normalized(normal.get())) << notation(normal.get());
    // The eight assignments are the whole truth table of a, b and c. Another letter in
    // random_tree() would need this bound doubled.
    for (unsigned assignment = 0; assignment < 8; ++assignment)
      ASSERT_EQ(holds(normal.get(), assignment), holds(tree.get(), assignment))
          << "assignment " << assignment << ": " << notation(normal.get());
  }
}

// The tree's text with the address of every node that comes from the input, and a number for
// every new node in the order it first appears: which nodes are shared, the argument's and the
// new ones alike, is part of the result.
void collect(Expression *node, std::set<Expression *> &nodes)
{
  // A node that was already recorded has had its children walked, so shared subtrees are visited
  // once and not once per path to them.
  if (!nodes.insert(node).second)
    return;
  if (IS_NOT_OP(node))
    collect(not_op_get_child(node), nodes);
  if (IS_AND_OP(node) || IS_OR_OP(node))
    for (GSList *l = IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
         l != nullptr; l = l->next)
      collect(static_cast<Expression *>(l->data), nodes);
}

// Holds plain pointers, so the input has to stay alive while the object is used; otherwise a new
// node could be given the address of a freed one and be taken for the input's.
class Identity {
public:
  explicit Identity(Expression *input) { collect(input, input_); }

  std::string of(Expression *node)
  {
    if (node == nullptr)
      return "(absent)";
    std::string tag;
    if (input_.count(node) != 0) {
      char address[32];
      g_snprintf(address, sizeof address, "@%p", static_cast<void *>(node));
      tag = address;
    } else {
      // emplace() keeps an existing entry, so a node met again repeats its first number. Numbering
      // goes from parent to children: for a new or(and(c, a), and(c, b)) over input tests the OrOp
      // is #0 and the AndOps are #1 and #2, while one new node used in two places would show the
      // same number twice.
      tag = "#" + std::to_string(fresh_.emplace(node, fresh_.size()).first->second);
    }
    if (!IS_AND_OP(node) && !IS_OR_OP(node))
      return (IS_NOT_OP(node) ? "not(" + of(not_op_get_child(node)) + ")" : notation(node)) + tag;
    std::string out = IS_AND_OP(node) ? "and(" : "or(";
    for (GSList *l = IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
         l != nullptr; l = l->next)
      out += of(static_cast<Expression *>(l->data)) + (l->next ? ", " : "");
    return out + ")" + tag;
  }

private:
  std::set<Expression *> input_;
  std::map<Expression *, std::size_t> fresh_;
};

// The library's operation and the literal one on the same tree, node for node.
void expect_same_as_recursive(Expression *tree, Expression *(*library)(Expression *),
                              Expression *(*recursive)(Expression *), const char *what)
{
  Node expected = Node::take(recursive(tree));
  Node actual = Node::take(library(tree));
  wse::GCharPtr text(expression_to_string(tree));
  // Each side gets an Identity of its own so that both number their new nodes from 0. With one
  // shared object the second result would continue the first one's count, and equal structures
  // would differ in text.
  ASSERT_EQ(Identity(tree).of(actual.get()), Identity(tree).of(expected.get()))
      << what << " of " << text.get();
}

// Each operation that the tree is an argument of.
void expect_operations_as_recursive(Expression *tree)
{
  expect_same_as_recursive(tree, expression_to_dnf, wse_test::recursive::to_dnf, "to_dnf");
  expect_same_as_recursive(tree, expression_normalize, wse_test::recursive::normalize, "normalize");
  if (IS_OR_OP(tree))
    expect_same_as_recursive(tree, or_op_to_dnf, wse_test::recursive::or_to_dnf, "or_to_dnf");
}

TEST_F(NormalFormSharing, MatchesTheRecursiveStepsNodeForNode)
{
  std::mt19937 rng(99);
  for (int i = 0; i < 3000; ++i) {
    Node tree = Node::take(random_tree(rng, 5));
    expect_operations_as_recursive(tree.get());
    // A fatal assertion in a helper returns from that helper alone, so the loop has to ask for the
    // failure itself, or it would report thousands of trees.
    if (HasFatalFailure())
      return;
  }
}

// Wider and deeper trees whose subtrees may appear in several places, as in a conjunction
// that holds the same tree twice.
class SharedTrees {
public:
  explicit SharedTrees(unsigned seed) : rng_(seed) {}

  // Returns a reference owned by the caller: either an added one on an earlier node or that of a
  // new node. Connectives get from zero to width children.
  Expression *make(int depth, int width)
  {
    // About one call in six reuses a finished node. Nodes enter made_ after their children are
    // complete, so a node cannot end up below itself.
    if (!made_.empty() && rng_() % 6 == 0)
      return static_cast<Expression *>(g_object_ref(made_[rng_() % made_.size()].get()));
    Expression *node = nullptr;
    if (depth == 0 || rng_() % 3 == 0) {
      node = random_tree(rng_, 0);
    } else if (rng_() % 5 == 0) {
      node = not_op_new_take(make(depth - 1, width));
    } else {
      const bool is_and = rng_() % 2;
      node = is_and ? and_op_new(nullptr) : or_op_new(nullptr);
      for (unsigned n = rng_() % (width + 1); n > 0; --n)
        is_and ? and_op_add_take(node, make(depth - 1, width))
               : or_op_add_take(node, make(depth - 1, width));
    }
    // made_ needs a reference of its own, since the one from the constructor goes to the caller.
    made_.push_back(Node::borrow(node));
    return node;
  }

  // Drops the remembered nodes between trees, so that sharing stays within one tree; the finished
  // tree keeps its own nodes alive.
  void forget() { made_.clear(); }
  std::mt19937 &rng() { return rng_; }

private:
  std::mt19937 rng_;
  std::vector<Node> made_;
};

TEST_F(NormalFormSharing, SharedSubtreesMatchTheRecursiveStepsNodeForNode)
{
  SharedTrees trees(2026);
  int compared = 0;
  // Counts comparisons and not attempts, so trees passed over for their size do not reduce the
  // coverage.
  while (compared < 1500) {
    const int depth = 2 + static_cast<int>(trees.rng()() % 5);
    const int width = 1 + static_cast<int>(trees.rng()() % 5);
    Node tree = Node::take(trees.make(depth, width));
    trees.forget();
    // The literal steps are slow on large results; those are left to the benchmarks.
    ExpressionDnfSize size = expression_dnf_size(tree.get(), 500, 4000);
    if (size.disjuncts > 500 || size.tests > 4000)
      continue;
    ++compared;
    expect_operations_as_recursive(tree.get());
    if (HasFatalFailure())
      return;
  }
}

// The shapes whose rewriting takes the most steps, as filters make them: many topic entries of
// one path (an OrOp of one AndOp of tests each), some of two paths among them, and deep
// alternations of conjunctions and disjunctions with negations inside.
Expression *path(int entry, int alternative, int levels)
{
  Expression *conjunction = and_op_new(nullptr);
  for (int level = 0; level < levels; ++level) {
    const std::string key = "k" + std::to_string(entry) + "." + std::to_string(alternative) + "." +
                            std::to_string(level);
    and_op_add_take(conjunction, level + 1 < levels
                                     ? equal_op_new(key.c_str(), "v", nullptr)
                                     : not_equal_op_new(key.c_str(), nullptr, nullptr));
  }
  return conjunction;
}

Expression *entry(int index, int paths, int levels)
{
  Expression *disjunction = or_op_new(nullptr);
  for (int alternative = 0; alternative < paths; ++alternative)
    or_op_add_take(disjunction, path(index, alternative, levels));
  return disjunction;
}

// and/or alternating, a test and a negated subtree beside each level.
Expression *deep_mix(std::mt19937 &rng, int depth)
{
  Expression *node = equal_op_new("leaf", nullptr, nullptr);
  for (int level = 0; level < depth; ++level) {
    const bool is_and = level % 2 == 0;
    Expression *parent = is_and ? and_op_new(nullptr) : or_op_new(nullptr);
    Expression *side = random_tree(rng, 2);
    Expression *other = rng() % 3 == 0
                            ? not_op_new_take(random_tree(rng, 2))
                            : equal_op_new(std::to_string(level).c_str(), nullptr, nullptr);
    // Shuffled so that the deep subtree may come first, in the middle or last, since the order of
    // the result depends on where the children stand. The array owns the three references until
    // the parent takes them.
    Expression *children[] = {side, node, other};
    std::shuffle(std::begin(children), std::end(children), rng);
    for (Expression *child : children)
      is_and ? and_op_add_take(parent, child) : or_op_add_take(parent, child);
    node = parent;
  }
  return node;
}

// What the library hands on to a subscription for a conjunction of trees, in its own words:
// tests of the argument with their address, complements by their notation.
class Alternatives final : public wse::NormalFormVisitor {
public:
  void begin_alternative() override { text_ += text_.empty() ? "[" : "] ["; }
  void test(const wse::NormalLiteral &literal) override
  {
    Expression *node = literal.node;
    if (!literal.negated) {
      text_ += " " + notation(node) + address(node);
      return;
    }
    // A negated literal still points at the test in the input, so the opposite kind is written: an
    // EqualOp on b gives !b and a NotEqualOp on b gives b. No address is added, as the node shown
    // is not the alternative's own test.
    text_ += IS_EQUAL_OP(node) ? " !" + std::string(equal_op_get_key(node))
                               : " " + std::string(not_equal_op_get_key(node));
  }
  std::string text() const { return text_.empty() ? text_ : text_ + "]"; }

  static std::string address(Expression *node)
  {
    char text[32];
    g_snprintf(text, sizeof text, "@%p", static_cast<void *>(node));
    return text;
  }

private:
  std::string text_;
};

// The same words for the literal steps' normalized tree.
std::string alternatives_of(Expression *normal, const std::set<Expression *> &input)
{
  std::string text;
  for (GSList *d = or_op_get_children(normal); d != nullptr; d = d->next) {
    text += text.empty() ? "[" : "] [";
    for (GSList *t = and_op_get_children(static_cast<Expression *>(d->data)); t != nullptr;
         t = t->next) {
      auto *test = static_cast<Expression *>(t->data);
      text += " " + notation(test) + (input.count(test) != 0 ? Alternatives::address(test) : "");
    }
  }
  return text.empty() ? text : text + "]";
}

// The conjunction of the trees through the library's entry for filters, and the literal steps
// on a new AndOp of the same trees: the same kind and the same tests in the same order.
void expect_conjunction_as_recursive(const std::vector<Node> &trees)
{
  std::vector<Expression *> borrowed;
  Node conjunction = Node::take(and_op_new(nullptr));
  for (const Node &tree : trees) {
    borrowed.push_back(tree.get());
    // Adds a reference and leaves the caller's in place, so trees stays the owner of what borrowed
    // points to.
    and_op_add(conjunction.get(), tree.get());
  }
  Node expected = Node::take(wse_test::recursive::normalize(conjunction.get()));
  Alternatives actual;
  const wse::NormalKind kind =
      wse::normal_form_normalize_conjunction(borrowed.data(), borrowed.size(), &actual);
  std::set<Expression *> input;
  collect(conjunction.get(), input);
  // Constants carry no alternatives, so for them the kind alone is compared.
  if (IS_TRUE_CONST(expected.get())) {
    EXPECT_EQ(kind, wse::NormalKind::True);
  } else if (IS_FALSE_CONST(expected.get())) {
    EXPECT_EQ(kind, wse::NormalKind::False);
  } else {
    EXPECT_EQ(kind, wse::NormalKind::Alternatives);
    EXPECT_EQ(actual.text(), alternatives_of(expected.get(), input));
  }
  // The size is measured once from the array of trees and once from the AndOp built of them, under
  // equal caps, so the two counts must agree even if a cap is reached.
  const ExpressionDnfSize size =
      wse::normal_form_conjunction_size(borrowed.data(), borrowed.size(), G_MAXUINT32, G_MAXUINT32);
  const ExpressionDnfSize measured =
      expression_dnf_size(conjunction.get(), G_MAXUINT32, G_MAXUINT32);
  EXPECT_EQ(size.disjuncts, measured.disjuncts);
  EXPECT_EQ(size.tests, measured.tests);
  expect_same_as_recursive(conjunction.get(), expression_to_dnf, wse_test::recursive::to_dnf,
                           "to_dnf");
  expect_same_as_recursive(conjunction.get(), expression_normalize, wse_test::recursive::normalize,
                           "normalize");
}

// Conjunctions of entries in the shape that ConjunctionForm reads directly (tests, conjunctions
// of tests, one disjunction of such conjunctions) and in shapes just outside it: the direct
// reading gives what the rewriting gives, size included. Letters repeat, so keys and nodes
// are shared between entries.
TEST_F(NormalFormSharing, DirectReadingMatchesTheRewriting)
{
  const std::vector<std::string> inside = {"a", "!b", "and(c)", "and(a, !d, e)"};
  const std::vector<std::string> disjunctions = {"or(and(f))", "or(and(a, g), and(!h))",
                                                 "or(and(b), and(c, d), and(!e, f, a))"};
  const std::vector<std::string> outside = {"true",
                                            "and()",
                                            "or()",
                                            "not(a)",
                                            "or(a, and(b))",
                                            "or(and(a), and())",
                                            "and(a, or(and(b), and(c)))",
                                            "or(and(a), or(and(b)))",
                                            "and(a, true)"};
  std::mt19937 rng(3105);
  auto pick = [&rng](const std::vector<std::string> &from) { return from[rng() % from.size()]; };
  // Counts the rounds of each way for the closing checks. About three rounds in four have no
  // outside entry and two thirds of those at most one disjunction, so roughly half of the 600
  // should be direct; a change to the lists or odds that starves one way makes the test fail.
  int direct = 0, general = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::string> texts;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n)
      texts.push_back(pick(inside));
    const int ors = static_cast<int>(rng() % 3); // two are outside
    for (int i = 0; i < ors; ++i)
      texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(rng() % (texts.size() + 1)),
                   pick(disjunctions));
    const bool is_outside = rng() % 4 == 0;
    if (is_outside)
      texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(rng() % (texts.size() + 1)),
                   pick(outside));
    if (texts.empty())
      continue;
    std::string joined;
    for (const std::string &text : texts)
      joined += (joined.empty() ? "" : ", ") + text;
    SCOPED_TRACE("and(" + joined + ")");

    // A builder for each round: within it a repeated letter is one node in several entries, and
    // nothing is shared with the round before.
    wse_test::TreeBuilder builder;
    std::vector<Node> trees;
    std::vector<Expression *> borrowed;
    for (const std::string &text : texts) {
      trees.push_back(Node::take(builder.parse(text.c_str())));
      borrowed.push_back(trees.back().get());
    }
    const wse::ConjunctionForm form(borrowed.data(), borrowed.size());
    // Two disjunctions must be multiplied out, which already puts a conjunction outside the direct
    // shape. The comparisons below run in either case, so normalize() and size() have to agree
    // with the rewriting for both values of direct().
    ASSERT_EQ(form.direct(), !is_outside && ors <= 1);
    (form.direct() ? direct : general)++;

    Alternatives read, rewritten;
    EXPECT_EQ(form.normalize(&read),
              wse::normal_form_normalize_conjunction(borrowed.data(), borrowed.size(), &rewritten));
    EXPECT_EQ(read.text(), rewritten.text());
    // Without a visitor just the kind is returned, and it must be the same as with one.
    EXPECT_EQ(form.normalize(nullptr),
              wse::normal_form_normalize_conjunction(borrowed.data(), borrowed.size(), nullptr));
    // Without caps, and with caps that the conjunction passes.
    for (guint64 cap : {guint64{G_MAXUINT32}, guint64{1}, guint64{4}}) {
      const ExpressionDnfSize direct_size = form.size(cap, cap * 3);
      const ExpressionDnfSize counted =
          wse::normal_form_conjunction_size(borrowed.data(), borrowed.size(), cap, cap * 3);
      EXPECT_EQ(direct_size.disjuncts, counted.disjuncts) << "cap " << cap;
      EXPECT_EQ(direct_size.tests, counted.tests) << "cap " << cap;
    }
    if (HasFailure())
      return;
  }
  // Both ways were taken often.
  EXPECT_GT(direct, 200);
  EXPECT_GT(general, 100);
}

TEST_F(NormalFormSharing, ManyEntriesMatchTheRecursiveSteps)
{
  // One-path entries of one to four levels, up to where the steps stop being few per entry.
  for (int levels = 1; levels <= 4; ++levels)
    for (int count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 17, 31, 64, 100}) {
      SCOPED_TRACE(std::to_string(count) + " entries of " + std::to_string(levels) + " levels");
      std::vector<Node> trees;
      for (int i = 0; i < count; ++i)
        trees.push_back(Node::take(entry(i, 1, levels)));
      // Entries with one path multiply to a single alternative, so the result grows in length and
      // not in number: 100 entries of 4 levels give one alternative of 400 tests.
      expect_conjunction_as_recursive(trees);
      if (HasFailure())
        return;
    }
}

TEST_F(NormalFormSharing, EntriesOfSeveralPathsMatchTheRecursiveSteps)
{
  // Entries of two and three paths, alone and scattered among many one-path entries.
  std::mt19937 rng(1513);
  for (int round = 0; round < 40; ++round) {
    // At most four wide entries of at most three paths each, which keeps the product at 3 * 3 * 3
    // * 3 = 81 alternatives or fewer.
    const int wide = 1 + static_cast<int>(rng() % 4);
    const int narrow = static_cast<int>(rng() % 40);
    std::vector<Node> trees;
    for (int i = 0; i < narrow; ++i)
      trees.push_back(Node::take(entry(i, 1, 1 + static_cast<int>(rng() % 3))));
    for (int i = 0; i < wide; ++i) {
      // Computed afresh for each insertion, because insert() may move the vector's storage and
      // invalidate earlier iterators.
      const auto at = trees.begin() + static_cast<std::ptrdiff_t>(rng() % (trees.size() + 1));
      // The indices continue after the narrow entries, so the keys of wide and narrow entries do
      // not collide.
      trees.insert(at, Node::take(entry(narrow + i, 2 + static_cast<int>(rng() % 2),
                                        1 + static_cast<int>(rng() % 3))));
    }
    SCOPED_TRACE(std::to_string(wide) + " wide among " + std::to_string(narrow));
    expect_conjunction_as_recursive(trees);
    if (HasFailure())
      return;
  }
}

TEST_F(NormalFormSharing, DeepAlternationsMatchTheRecursiveSteps)
{
  std::mt19937 rng(2202);
  for (int round = 0; round < 40; ++round) {
    std::vector<Node> trees;
    for (int count = 1 + static_cast<int>(rng() % 3); count > 0; --count)
      trees.push_back(Node::take(deep_mix(rng, 2 + static_cast<int>(rng() % 10))));
    // Built here just to measure the size before the expensive comparison; the helper makes its
    // own conjunction from the same trees.
    Node conjunction = Node::take(and_op_new(nullptr));
    for (const Node &tree : trees)
      and_op_add(conjunction.get(), tree.get());
    // The literal steps are slow on large results; those are left to the benchmarks.
    const ExpressionDnfSize size = expression_dnf_size(conjunction.get(), 300, 3000);
    if (size.disjuncts > 300 || size.tests > 3000)
      continue;
    wse::GCharPtr text(expression_to_string(conjunction.get()));
    SCOPED_TRACE(text.get());
    expect_conjunction_as_recursive(trees);
    if (HasFailure())
      return;
  }
}

TEST_F(NormalFormSharing, SizeIsMeasuredWithoutBuilding)
{
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    Node tree = Node::take(random_tree(rng, 4));
    Node dnf = Node::take(expression_to_dnf(tree.get()));
    // Counted from the built form as the reference. Constants kept by expression_to_dnf count as
    // tests, so not(true), which becomes or(and(false)), is one disjunct with one test.
    guint64 disjuncts = 0, tests = 0;
    for (GSList *d = or_op_get_children(dnf.get()); d != nullptr; d = d->next, ++disjuncts)
      tests += g_slist_length(and_op_get_children(static_cast<Expression *>(d->data)));
    // The caps must lie above the sizes that occur here, since a count that passes its cap is
    // reported as cap + 1 and not as the real figure.
    ExpressionDnfSize size = expression_dnf_size(tree.get(), 1u << 20, 1u << 20);
    wse::GCharPtr text(expression_to_string(tree.get()));
    ASSERT_EQ(size.disjuncts, disjuncts) << text.get();
    ASSERT_EQ(size.tests, tests) << text.get();
  }
}

TEST_F(NormalFormSharing, SizeStopsAtItsCaps)
{
  // and(or(a, b), ..., or(a, b)) 64 times: 2^64 disjuncts would overflow without the caps.
  wse_test::TreeBuilder trees;
  Node pair = Node::take(trees.parse("or(a, b)"));
  Node product = Node::take(and_op_new(nullptr));
  for (int i = 0; i < 64; ++i)
    and_op_add(product.get(), pair.get());
  ExpressionDnfSize size = expression_dnf_size(product.get(), 4096, 65536);
  // One more than the cap is the answer for "too many", which is why callers compare with size >
  // cap.
  EXPECT_EQ(size.disjuncts, 4097u);
  EXPECT_EQ(size.tests, 65537u);
  Node negated = Node::take(not_op_new(product.get()));
  // Negation turns the product into a sum, so the size must be worked out for the negated tree and
  // not from the capped product: 64 terms of two tests each make 128, far below both caps.
  size = expression_dnf_size(negated.get(), 4096, 65536);
  EXPECT_EQ(size.disjuncts, 64u); // or of 64 and(!a, !b)
  EXPECT_EQ(size.tests, 128u);
}

} // namespace
