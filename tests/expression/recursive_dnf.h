/* SPDX-License-Identifier: MIT */
// The normal form written literally as mutually recursive functions, one per rewriting step: the
// reference that the library's stack-free version must match node for node.
#ifndef WSE_TESTS_RECURSIVE_DNF_H
#define WSE_TESTS_RECURSIVE_DNF_H

#include "expression/normalize.h"
#include "util/gobject_ptr.h"

#include <algorithm>
#include <vector>

namespace wse_test::recursive {

using wse::and_op_new;
using wse::Expression;
using wse::false_const_new;
using wse::or_op_new;
using wse::true_const_new;

using Node = wse::Ref<Expression>;

// Adds a reference, needed wherever a borrowed child goes to a _take function or is returned to a
// caller that will release it.
inline Expression *ref(Expression *node)
{
  return static_cast<Expression *>(g_object_ref(node));
}

inline GSList *children(Expression *node)
{
  return IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
}

// Splices children of the same kind into their parent at every depth, keeping their order: and(a,
// and(b, c)) becomes and(a, b, c). A child of another kind is added as it is, without looking
// inside. The result is always a new node.
inline Expression *flatten(Expression *self)
{
  const bool is_and = IS_AND_OP(self);
  Expression *result = is_and ? and_op_new(nullptr) : or_op_new(nullptr);
  for (GSList *l = children(self); l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    if (is_and ? IS_AND_OP(child) : IS_OR_OP(child)) {
      // The list belongs to nested, which therefore has to live until its children have been added
      // to the result.
      Node nested = Node::take(flatten(child));
      is_and ? and_op_add_list(result, children(nested.get()))
             : or_op_add_list(result, children(nested.get()));
    } else {
      is_and ? and_op_add(result, child) : or_op_add(result, child);
    }
  }
  return result;
}

// Performs one step of distribution over the first OrOp only; to_dnf repeats it. For and(a, or(b,
// c), d) the first remaining child a is paired with b and c, and d goes in front: and(d, or(and(a,
// b), and(a, c))).
inline Expression *distribute(Expression *self)
{
  std::vector<Expression *> rest;
  for (GSList *l = and_op_get_children(self); l != nullptr; l = l->next)
    rest.push_back(static_cast<Expression *>(l->data));
  auto found = std::find_if(rest.begin(), rest.end(), [](Expression *c) { return IS_OR_OP(c); });
  if (found == rest.end())
    return ref(self);
  Expression *disjunction = *found;
  rest.erase(found);
  // The OrOp was the only child, so it stands for the whole conjunction, even when it is empty.
  if (rest.empty())
    return ref(disjunction);
  Expression *first = rest.front();
  rest.erase(rest.begin());
  Expression *distributed = or_op_new(nullptr);
  for (GSList *l = or_op_get_children(disjunction); l != nullptr; l = l->next) {
    Node pair =
        Node::take(and_op_new_take(ref(first), ref(static_cast<Expression *>(l->data)), nullptr));
    // Flattening matters when the disjunct is itself a conjunction: d paired with and(a, b) gives
    // and(d, a, b).
    or_op_add_take(distributed, flatten(pair.get()));
  }
  if (rest.empty())
    return distributed;
  Expression *result = and_op_new(nullptr);
  for (Expression *c : rest)
    and_op_add(result, c);
  // Appended last, after the conjuncts not yet used; this decides the order of tests in the final
  // form.
  and_op_add_take(result, distributed);
  return result;
}

Expression *to_dnf(Expression *self);

// Brings each child to normal form by itself and then joins the disjuncts of all the parts in one
// OrOp.
inline Expression *or_to_dnf(Expression *self)
{
  Node collected = Node::take(or_op_new(nullptr));
  for (GSList *l = or_op_get_children(self); l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    Expression *part = nullptr;
    if (IS_AND_OP(child)) {
      Node distributed = Node::take(distribute(child));
      part = to_dnf(distributed.get());
    } else if (expression_is_literal(child)) {
      part = and_op_new_take(ref(child), nullptr);
    } else {
      part = to_dnf(child);
    }
    // A child without a normal form is left out and the others are kept.
    if (part != nullptr)
      or_op_add_take(collected.get(), part);
  }
  Node flat = Node::take(flatten(collected.get()));
  // The parts are OrOps or single conjunctions, so after flattening only conjunctions remain and
  // this call ends at the first check of to_dnf.
  return to_dnf(flat.get());
}

// True for a node without children, which is why to_dnf returns or() unchanged.
template <typename Pred> bool all_children(Expression *node, Pred pred)
{
  for (GSList *l = children(node); l != nullptr; l = l->next)
    if (!pred(static_cast<Expression *>(l->data)))
      return false;
  return true;
}

// The finished shapes are tested first and end the recursion; the rest is rewritten by one step
// and passed on again. Returns a reference owned by the caller, possibly to self.
inline Expression *to_dnf(Expression *self)
{
  if (self == nullptr)
    return nullptr;
  const bool is_or = IS_OR_OP(self);
  if (is_or && all_children(self, [](Expression *c) { return expression_is_conjunction(c); }))
    return ref(self);
  if (!is_or && expression_is_conjunction(self))
    return or_op_new_take(ref(self), nullptr);
  if (is_or && all_children(self, [](Expression *c) { return expression_is_literal(c); })) {
    Expression *result = or_op_new(nullptr);
    for (GSList *l = or_op_get_children(self); l != nullptr; l = l->next)
      or_op_add_take(result, and_op_new_take(ref(static_cast<Expression *>(l->data)), nullptr));
    return result;
  }
  if (expression_is_literal(self))
    return or_op_new_take(and_op_new_take(ref(self), nullptr), nullptr);
  if (IS_NOT_OP(self)) {
    Node negated = Node::take(expression_negate(not_op_get_child(self)));
    return to_dnf(negated.get());
  }
  if (IS_AND_OP(self)) {
    // If the step yields an OrOp, its disjuncts are handled one by one. Otherwise negations are
    // pushed one level down and nested conjunctions merged before trying again: and(a, not(or(b,
    // c))) becomes and(a, !b, !c).
    Node distributed = Node::take(distribute(self));
    if (IS_OR_OP(distributed.get()))
      return or_to_dnf(distributed.get());
    Node pushed = Node::take(and_op_new(nullptr));
    for (GSList *l = and_op_get_children(distributed.get()); l != nullptr; l = l->next) {
      auto *child = static_cast<Expression *>(l->data);
      if (IS_NOT_OP(child)) {
        Expression *negated = expression_negate(not_op_get_child(child));
        if (negated != nullptr)
          and_op_add_take(pushed.get(), negated);
      } else {
        and_op_add(pushed.get(), child);
      }
    }
    // Drops the intermediate trees before recursing, so they do not pile up along the recursion.
    distributed.reset();
    Node flat = Node::take(flatten(pushed.get()));
    pushed.reset();
    return to_dnf(flat.get());
  }
  if (is_or)
    return or_to_dnf(self);
  // Reached by a node that is no connective, negation or literal.
  return nullptr;
}

// The constants absorbed from the normal form, one step after the other.
inline Expression *normalize(Expression *self)
{
  Node dnf = Node::take(to_dnf(self));
  if (!dnf)
    return false_const_new();
  Node result = Node::take(or_op_new(nullptr));
  for (GSList *d = or_op_get_children(dnf.get()); d != nullptr; d = d->next) {
    Node term = Node::take(and_op_new(nullptr));
    for (GSList *t = and_op_get_children(static_cast<Expression *>(d->data)); t != nullptr;
         t = t->next) {
      auto *test = static_cast<Expression *>(t->data);
      if (IS_FALSE_CONST(test)) {
        // One false test settles the conjunction, so the remaining tests are not looked at.
        term = Node::take(false_const_new());
        break;
      }
      if (!IS_TRUE_CONST(test))
        and_op_add(term.get(), test);
    }
    // Empty either from the start or because all its tests were true; both mean true, and that
    // decides the whole disjunction below.
    if (IS_AND_OP(term.get()) && and_op_get_children(term.get()) == nullptr)
      term = Node::take(true_const_new());
    if (IS_TRUE_CONST(term.get()))
      return true_const_new();
    if (IS_FALSE_CONST(term.get()))
      continue;
    or_op_add(result.get(), term.get());
  }
  // No term left means that each one was false, or that there were none.
  if (or_op_get_children(result.get()) != nullptr)
    return result.release();
  return false_const_new();
}

} // namespace wse_test::recursive

#endif
