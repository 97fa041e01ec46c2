/* SPDX-License-Identifier: MIT */
// The merge of an item test's comparisons written out the plain way, over the nodes that the
// grammar's rules stand for: recursive, one function per kind of node. It is the reference that
// the parse's merge over its records must agree with.
#ifndef WSE_TESTS_CONTENT_LITERAL_ITEM_TEST_MERGE_H
#define WSE_TESTS_CONTENT_LITERAL_ITEM_TEST_MERGE_H

#include "expression/expression.h"
#include "util/gobject_ptr.h"

#include <vector>

namespace wse_test {

using wse::and_op_new;
using wse::equal_op_new;
using wse::Expression;
using wse::false_const_new;
using wse::or_op_new;
namespace literal_merge {

// The fields of a test or of a surrounding conjunction; borrowed strings, each may be NULL.
struct Fields {
  const char *key;
  const char *value;
  const char *name_space;
};

inline Fields fields_of(Expression *test)
{
  return {equal_op_get_key(test), equal_op_get_value(test), equal_op_get_name_space(test)};
}

// Two fields conflict when both are present; their texts are not compared.
inline bool conflict(const Fields &a, const Fields &b)
{
  return (a.key != nullptr && b.key != nullptr) || (a.value != nullptr && b.value != nullptr) ||
         (a.name_space != nullptr && b.name_space != nullptr);
}

inline const char *either(const char *own, const char *context)
{
  return own != nullptr ? own : context;
}

// A comparison completed by the context, or FalseConst where the two disagree.
inline Expression *complete(Expression *test, const Fields &context)
{
  const Fields own = fields_of(test);
  if (conflict(own, context))
    return false_const_new();
  return equal_op_new(either(own.key, context.key), either(own.value, context.value),
                      either(own.name_space, context.name_space));
}

inline Expression *merge(Expression *node, const Fields &context);

inline Expression *merge_or(Expression *node, const Fields &context)
{
  Expression *result = or_op_new(nullptr);
  for (GSList *l = or_op_get_children(node); l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    or_op_add_take(result, IS_EQUAL_OP(child) ? complete(child, context) : merge(child, context));
  }
  return result;
}

// The comparisons of a conjunction describe one item together; everything else in it is
// merged with all of them, also with those that follow it.
inline Expression *merge_and(Expression *node, const Fields &context)
{
  Fields item = context;
  std::vector<Expression *> others;
  for (GSList *l = and_op_get_children(node); l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    if (!IS_EQUAL_OP(child)) {
      others.push_back(child);
      continue;
    }
    const Fields own = fields_of(child);
    if (conflict(item, own))
      return false_const_new();
    item = {either(item.key, own.key), either(item.value, own.value),
            either(item.name_space, own.name_space)};
  }

  std::vector<wse::Ref<Expression>> parts;
  for (Expression *other : others)
    parts.push_back(wse::Ref<Expression>::take(merge(other, item)));
  if (item.key != nullptr || item.value != nullptr)
    parts.push_back(
        wse::Ref<Expression>::take(equal_op_new(item.key, item.value, item.name_space)));
  if (parts.size() == 1)
    return parts.front().release();
  Expression *result = and_op_new(nullptr);
  for (auto &part : parts)
    and_op_add_take(result, part.release());
  return result;
}

// A comparison right under not( ) still describes the surrounding item, as it would under or.
inline Expression *merge_not(Expression *node, const Fields &context)
{
  Expression *child = not_op_get_child(node);
  return not_op_new_take(IS_EQUAL_OP(child) ? complete(child, context) : merge(child, context));
}

inline Expression *merge(Expression *node, const Fields &context)
{
  if (IS_OR_OP(node))
    return merge_or(node, context);
  if (IS_AND_OP(node))
    return merge_and(node, context);
  if (IS_NOT_OP(node))
    return merge_not(node, context);
  return static_cast<Expression *>(g_object_ref(node));
}

} // namespace literal_merge

// wse_item_test_merge as the grammar's actions call it: node is not changed, the result is a new
// reference that shares node's unchanged parts; key, value and name_space are the context.
inline Expression *literal_item_test_merge(Expression *node, const char *key, const char *value,
                                           const char *name_space)
{
  return literal_merge::merge(node, {key, value, name_space});
}

} // namespace wse_test

#endif
