// SPDX-License-Identifier: MIT
// Node classes: registration, text form, reference ownership.
#include "expression/expression.h"
#include "support/node_count.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using namespace wse;
using Node = Ref<Expression>;

// The text belongs to the caller, so the smart pointer frees it once it has been copied into the
// result.
std::string print(Expression *node)
{
  wse::GCharPtr text(expression_to_string(node));
  return text.get();
}

// Reads the GObject counter directly, so tests can tell an adopted reference from an added one.
guint refcount(Expression *node)
{
  return G_OBJECT(node)->ref_count;
}

// Every test here is a TEST_F on this fixture, so that the leak check of its base applies to all
// of them.
class ExpressionTest : public wse_test::NodeLeakCheck {};

TEST_F(ExpressionTest, ClassesAreRegisteredUnderTheirTypeNames)
{
  // Filling the table calls each get_type function and so registers the class, which the lookup by
  // name further down depends on.
  struct {
    GType type;
    const char *name;
    std::size_t instance_size;
  } const classes[] = {
      {false_const_get_type(), "FalseConstType", sizeof(FalseConst)},
      {true_const_get_type(), "TrueConstType", sizeof(TrueConst)},
      {equal_op_get_type(), "EqualOpType", sizeof(EqualOp)},
      {not_equal_op_get_type(), "NotEqualOpType", sizeof(NotEqualOp)},
      {and_op_get_type(), "AndOpType", sizeof(AndOp)},
      {or_op_get_type(), "OrOpType", sizeof(OrOp)},
      {not_op_get_type(), "NotOpType", sizeof(NotOp)},
  };
  EXPECT_STREQ(g_type_name(expression_get_type()), "ExpressionType");
  EXPECT_EQ(g_type_parent(expression_get_type()), G_TYPE_OBJECT);
  EXPECT_FALSE(G_TYPE_IS_ABSTRACT(expression_get_type()));
  GTypeQuery query;
  g_type_query(expression_get_type(), &query);
  // Equal sizes show that the type was registered with the structures the header declares; too
  // small a size would let fields lie outside the allocation.
  EXPECT_EQ(query.class_size, sizeof(ExpressionClass));
  EXPECT_EQ(query.instance_size, sizeof(Expression));
  for (const auto &c : classes) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(g_type_name(c.type), c.name);
    EXPECT_EQ(g_type_parent(c.type), expression_get_type());
    EXPECT_EQ(g_type_from_name(c.name), c.type);
    EXPECT_FALSE(G_TYPE_IS_ABSTRACT(c.type));
    // The concrete classes add nothing to the class structure of Expression.
    g_type_query(c.type, &query);
    EXPECT_EQ(query.class_size, sizeof(ExpressionClass));
    EXPECT_EQ(query.instance_size, c.instance_size);
  }
}

TEST_F(ExpressionTest, CountingSeesLiveNodes)
{
  // The leak checks of every test rely on this counter.
  int before = wse_test::live_nodes();
  Node node = Node::take(true_const_new());
  EXPECT_EQ(wse_test::live_nodes(), before + 1);
  node.reset();
  EXPECT_EQ(wse_test::live_nodes(), before);
}

TEST_F(ExpressionTest, PrintsEveryClass)
{
  // The children are a variable argument list ended by nullptr. The nodes made inside the call
  // need no release here, since the parent adopts them.
  Node example = Node::take(
      and_op_new_take(equal_op_new("a", "1", "onvif"), not_op_new_take(true_const_new()), nullptr));
  EXPECT_EQ(print(example.get()), "and('a' == '1' == 'onvif', not('true'))");

  Node empty_and = Node::take(and_op_new(nullptr));
  Node empty_or = Node::take(or_op_new(nullptr));
  EXPECT_EQ(print(empty_and.get()), "and()");
  EXPECT_EQ(print(empty_or.get()), "or()");

  // Null strings print as NULL without quotes, which keeps them apart from the quoted text 'NULL'.
  Node tests =
      Node::take(or_op_new_take(not_equal_op_new("topic2", nullptr, nullptr),
                                equal_op_new(nullptr, "v", nullptr), false_const_new(), nullptr));
  EXPECT_EQ(print(tests.get()), "or('topic2' != NULL != NULL, NULL == 'v' == NULL, 'false')");

  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  expression_print_line(empty_or.get(), stream);
  // buffer and size are only guaranteed to be set once the stream is flushed or closed, so this
  // comes before the comparison.
  fclose(stream);
  EXPECT_STREQ(buffer, "or()\n");
  // The buffer comes from the C library and not from GLib, hence free().
  free(buffer);
}

TEST_F(ExpressionTest, TestNodesKeepCopiesOfTheirStrings)
{
  char value[] = "v1";
  Node node = Node::take(equal_op_new(nullptr, value, nullptr));
  // Changes the caller's array after construction; a node that had kept the pointer would now
  // report "v2".
  value[1] = '2';
  EXPECT_EQ(equal_op_get_key(node.get()), nullptr);
  EXPECT_STREQ(equal_op_get_value(node.get()), "v1");
  EXPECT_EQ(equal_op_get_name_space(node.get()), nullptr);

  Node negative = Node::take(not_equal_op_new("k", "v", "ns"));
  EXPECT_STREQ(not_equal_op_get_key(negative.get()), "k");
  EXPECT_STREQ(not_equal_op_get_value(negative.get()), "v");
  EXPECT_STREQ(not_equal_op_get_name_space(negative.get()), "ns");
}

TEST_F(ExpressionTest, TakeVariantsAdoptTheCallersReferences)
{
  Expression *x = equal_op_new("x", nullptr, nullptr);
  Expression *y = equal_op_new("y", nullptr, nullptr);
  Node both = Node::take(and_op_new_take(x, y, nullptr));
  // Still 1: the parent took over the only reference. The test must therefore not release x or y
  // itself.
  EXPECT_EQ(refcount(x), 1u);
  EXPECT_EQ(refcount(y), 1u);
  GSList *children = and_op_get_children(both.get());
  ASSERT_EQ(g_slist_length(children), 2u);
  EXPECT_EQ(children->data, x);
  EXPECT_EQ(children->next->data, y);

  Expression *z = true_const_new();
  Node negation = Node::take(not_op_new_take(z));
  EXPECT_EQ(refcount(z), 1u);
  EXPECT_EQ(not_op_get_child(negation.get()), z);
}

TEST_F(ExpressionTest, PlainConstructorsAddReferencesOfTheirOwn)
{
  Node x = Node::take(equal_op_new("x", nullptr, nullptr));
  Node y = Node::take(equal_op_new("y", nullptr, nullptr));
  // The list holds bare pointers and adds no references, so the counts below come from the nodes
  // alone.
  GSList *list = g_slist_append(g_slist_append(nullptr, x.get()), y.get());
  {
    Node both = Node::take(or_op_new(list));
    // One reference is held by x itself and one by the new parent; the negation below adds the
    // third.
    EXPECT_EQ(refcount(x.get()), 2u);
    EXPECT_EQ(refcount(y.get()), 2u);
    // The parent must have list cells of its own, or the g_slist_free at the end would pull them
    // away from it.
    EXPECT_NE(or_op_get_children(both.get()), list);
    Node negation = Node::take(not_op_new(x.get()));
    EXPECT_EQ(refcount(x.get()), 3u);
  }
  EXPECT_EQ(refcount(x.get()), 1u);
  EXPECT_EQ(g_slist_length(list), 2u); // the caller's list is untouched
  g_slist_free(list);
}

TEST_F(ExpressionTest, SharedChildLivesUntilItsLastParentGoes)
{
  Expression *shared = equal_op_new("s", nullptr, nullptr);
  GObject *watched = G_OBJECT(shared);
  // GObject sets watched to null when the node is disposed of, so its end can be seen without
  // touching freed memory.
  g_object_add_weak_pointer(watched, reinterpret_cast<gpointer *>(&watched));

  Node first = Node::take(and_op_new(nullptr));
  Node second = Node::take(or_op_new(nullptr));
  and_op_add(first.get(), shared);
  and_op_add(first.get(), shared);
  // The two plain adds took a reference each and this call adopts the one from construction, which
  // gives the 3 checked below. From here on the test owns none.
  or_op_add_take(second.get(), shared);
  EXPECT_EQ(g_slist_length(and_op_get_children(first.get())), 2u);
  EXPECT_EQ(refcount(shared), 3u);

  second.reset();
  EXPECT_NE(watched, nullptr);
  // The same child was added twice, so this must give back both references; giving back one would
  // leave watched set.
  first.reset();
  EXPECT_EQ(watched, nullptr);
}

TEST_F(ExpressionTest, AddListAppendsInOrder)
{
  Node parent = Node::take(and_op_new_take(equal_op_new("a", nullptr, nullptr), nullptr));
  Node b = Node::take(equal_op_new("b", nullptr, nullptr));
  Node c = Node::take(equal_op_new("c", nullptr, nullptr));
  GSList *list = g_slist_append(g_slist_append(nullptr, b.get()), c.get());
  and_op_add_list(parent.get(), list);
  // A null GSList is an empty list, so this must add nothing.
  and_op_add_list(parent.get(), nullptr);
  // Freed before printing, which shows that the parent does not depend on the caller's cells.
  g_slist_free(list);
  EXPECT_EQ(print(parent.get()),
            "and('a' == NULL == NULL, 'b' == NULL == NULL, 'c' == NULL == NULL)");
}

TEST_F(ExpressionTest, ReleasingARootReleasesWhatOnlyItHeld)
{
  Node kept = Node::take(equal_op_new("c", nullptr, nullptr));
  // Taken after kept was made, so kept is not among the five new nodes: or, and, a, b and not.
  int before = wse_test::live_nodes();
  Expression *root = or_op_new_take(and_op_new_take(equal_op_new("a", nullptr, nullptr),
                                                    equal_op_new("b", nullptr, nullptr), nullptr),
                                    not_op_new(kept.get()), nullptr);
  EXPECT_EQ(wse_test::live_nodes(), before + 5);
  g_object_unref(root);
  EXPECT_EQ(wse_test::live_nodes(), before);
  EXPECT_EQ(refcount(kept.get()), 1u);
}

TEST_F(ExpressionTest, DisposeTwiceReleasesNothingTwice)
{
  Node child = Node::take(true_const_new());
  // The extra reference is the one the parent adopts; child keeps its own, so the count is 2 until
  // the first dispose.
  Node parent =
      Node::take(and_op_new_take(static_cast<Expression *>(g_object_ref(child.get())), nullptr));
  g_object_run_dispose(G_OBJECT(parent.get()));
  // GObject allows dispose to run more than once, and the final release of parent runs it again.
  // The children must be dropped and the list cleared the first time; a second unref would take
  // the reference child still holds.
  g_object_run_dispose(G_OBJECT(parent.get()));
  EXPECT_EQ(and_op_get_children(parent.get()), nullptr);
  EXPECT_EQ(refcount(child.get()), 1u);
}

} // namespace
