// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/conjunction_form.h"

#include "util/inline_arena.h"

#include <memory_resource>
#include <vector>

namespace wse {
namespace {

// Exact classes only: a class derived from them takes the general way.
bool is_test(Expression *node)
{
  const GType type = G_TYPE_FROM_INSTANCE(node);
  return type == equal_op_get_type() || type == not_equal_op_get_type();
}

// The number of tests of a conjunction of tests, or 0 for any other node (an empty
// conjunction included).
guint64 conjunction_tests(Expression *node)
{
  if (G_TYPE_FROM_INSTANCE(node) != and_op_get_type())
    return 0;
  guint64 tests = 0;
  for (GSList *l = AND_OP(node)->children; l != nullptr; l = l->next, ++tests)
    if (!is_test(static_cast<Expression *>(l->data)))
      return 0;
  return tests;
}

// As the size count caps its figures: past the cap, the cap.
guint64 capped_add(guint64 a, guint64 b, guint64 cap)
{
  return MIN(a + b, cap);
}

guint64 capped_mul(guint64 a, guint64 b, guint64 cap)
{
  if (a == 0 || b == 0)
    return 0;
  return a > cap / b ? cap : MIN(a * b, cap);
}

} // namespace

ConjunctionForm::ConjunctionForm(Expression *const *trees, std::size_t count)
    : trees_(trees), count_(count), disjunction_(count)
{
  if (count == 0)
    return;
  for (std::size_t i = 0; i < count; ++i) {
    Expression *tree = trees[i];
    if (is_test(tree)) {
      outside_tests_ += 1;
    } else if (const guint64 tests = conjunction_tests(tree)) {
      outside_tests_ += tests;
    } else if (G_TYPE_FROM_INSTANCE(tree) == or_op_get_type() && disjunction_ == count &&
               OR_OP(tree)->children != nullptr) {
      disjunction_ = i;
      alternatives_ = 0;
      for (GSList *l = OR_OP(tree)->children; l != nullptr; l = l->next, ++alternatives_) {
        const guint64 tests = conjunction_tests(static_cast<Expression *>(l->data));
        if (tests == 0)
          return;
        inside_tests_ += tests;
      }
    } else {
      return;
    }
  }
  direct_ = true;
}

ExpressionDnfSize ConjunctionForm::size(guint64 max_disjuncts, guint64 max_tests) const
{
  if (!direct_)
    return normal_form_conjunction_size(trees_, count_, max_disjuncts, max_tests);
  // Every alternative holds all the tests outside the disjunction.
  const guint64 disjuncts_cap = max_disjuncts + 1, tests_cap = max_tests + 1;
  return {MIN(alternatives_, disjuncts_cap),
          capped_add(capped_mul(alternatives_, outside_tests_, tests_cap),
                     MIN(inside_tests_, tests_cap), tests_cap)};
}

void ConjunctionForm::emit_tests(Expression *entry, NormalFormVisitor &visitor)
{
  if (is_test(entry)) {
    visitor.test({entry, false});
    return;
  }
  for (GSList *l = AND_OP(entry)->children; l != nullptr; l = l->next)
    visitor.test({static_cast<Expression *>(l->data), false});
}

// What the rewriting does with such a conjunction. Without a disjunction, the nested
// conjunctions are spliced in: one alternative of all the tests in order. With one, the first
// distribute step puts the first other entry (F) in front of each alternative, the rest are
// spliced in, and the remaining steps put the rest's tests in front one at a time, each in
// front of the ones before it: an alternative is the rest's tests in reverse order, then F's,
// then its own.
NormalKind ConjunctionForm::normalize(NormalFormVisitor *visitor) const
{
  if (!direct_)
    return normal_form_normalize_conjunction(trees_, count_, visitor);
  if (visitor == nullptr)
    return NormalKind::Alternatives;
  if (disjunction_ == count_) {
    visitor->begin_alternative();
    for (std::size_t i = 0; i < count_; ++i)
      emit_tests(trees_[i], *visitor);
    return NormalKind::Alternatives;
  }
  const std::size_t first = disjunction_ == 0 ? 1 : 0;
  // The rest's tests, read once: a conjunction's children are a singly linked list.
  InlineArena<16 * sizeof(Expression *)> memory;
  std::pmr::vector<Expression *> rest(memory.resource());
  for (std::size_t i = first + 1; i < count_; ++i) {
    if (i == disjunction_)
      continue;
    if (is_test(trees_[i]))
      rest.push_back(trees_[i]);
    else
      for (GSList *l = AND_OP(trees_[i])->children; l != nullptr; l = l->next)
        rest.push_back(static_cast<Expression *>(l->data));
  }
  for (GSList *a = OR_OP(trees_[disjunction_])->children; a != nullptr; a = a->next) {
    visitor->begin_alternative();
    for (auto t = rest.rbegin(); t != rest.rend(); ++t)
      visitor->test({*t, false});
    if (first < count_)
      emit_tests(trees_[first], *visitor);
    emit_tests(static_cast<Expression *>(a->data), *visitor);
  }
  return NormalKind::Alternatives;
}

} // namespace wse
