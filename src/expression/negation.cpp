// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/negation.h"

#include <vector>

namespace wse {
namespace {

// The complement of a node that is no conjunction or disjunction: absent for a bare Expression.
Expression *negate_one(Expression *self)
{
  if (IS_EQUAL_OP(self))
    return not_equal_op_new(equal_op_get_key(self), equal_op_get_value(self),
                            equal_op_get_name_space(self));
  if (IS_NOT_EQUAL_OP(self))
    return equal_op_new(not_equal_op_get_key(self), not_equal_op_get_value(self),
                        not_equal_op_get_name_space(self));
  if (IS_FALSE_CONST(self))
    return true_const_new();
  if (IS_TRUE_CONST(self))
    return false_const_new();
  if (IS_NOT_OP(self))
    return static_cast<Expression *>(g_object_ref(not_op_get_child(self)));
  return nullptr;
}

GSList *children(Expression *node)
{
  return IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
}

} // namespace

// Nested conjunctions and disjunctions are as deep as the text they came from: a stack of the
// connectives being negated instead of recursion.
Expression *expression_negate(Expression *self)
{
  if (self == nullptr)
    return nullptr;
  if (!IS_AND_OP(self) && !IS_OR_OP(self))
    return negate_one(self);
  struct Frame {
    Expression *result; // the complement being built: an OrOp for an AndOp, and back
    GSList *next;       // the child to negate next
  };
  std::vector<Frame> stack;
  auto open = [&stack](Expression *node) {
    stack.push_back({IS_AND_OP(node) ? or_op_new(nullptr) : and_op_new(nullptr), children(node)});
  };
  open(self);
  for (;;) {
    Frame &top = stack.back();
    if (top.next == nullptr) {
      Expression *done = top.result;
      stack.pop_back();
      if (stack.empty())
        return done;
      Expression *parent = stack.back().result;
      IS_OR_OP(parent) ? or_op_add_take(parent, done) : and_op_add_take(parent, done);
      continue;
    }
    auto *child = static_cast<Expression *>(top.next->data);
    top.next = top.next->next;
    if (IS_AND_OP(child) || IS_OR_OP(child)) {
      open(child);
      continue;
    }
    // Children whose complement is absent are left out.
    if (Expression *negated = negate_one(child))
      IS_OR_OP(top.result) ? or_op_add_take(top.result, negated)
                           : and_op_add_take(top.result, negated);
  }
}

} // namespace wse
