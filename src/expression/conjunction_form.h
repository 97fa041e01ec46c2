/* SPDX-License-Identifier: MIT */
// The normal form of a conjunction of trees (a filter's entries), which is never built: its
// size and its alternatives. The engine as a whole: docs/internals.md.
#ifndef WSE_EXPRESSION_CONJUNCTION_FORM_H
#define WSE_EXPRESSION_CONJUNCTION_FORM_H

#include "expression/dnf_size.h"
#include "expression/normal_form.h"

#include <cstddef>

namespace wse {

// Most filters are a few tests, conjunctions of tests, and at most one disjunction of such
// conjunctions (a topic entry of several paths). For them the result of the rewriting is
// known in one walk, with the same alternatives and tests in the same order, and so is its
// size; any other conjunction goes through the size count and the rewriting. The trees are
// borrowed and must not change while the form is used.
class ConjunctionForm {
public:
  ConjunctionForm(Expression *const *trees, std::size_t count);

  // Whether the trees have the shape read directly.
  bool direct() const { return direct_; }
  // normal_form_conjunction_size of the trees.
  ExpressionDnfSize size(guint64 max_disjuncts, guint64 max_tests) const;
  // normal_form_normalize_conjunction of the trees.
  NormalKind normalize(NormalFormVisitor *visitor) const;

private:
  static void emit_tests(Expression *entry, NormalFormVisitor &visitor);

  Expression *const *trees_;
  std::size_t count_;
  bool direct_ = false;
  std::size_t disjunction_ = 0; // the index of the disjunction, or count_ for none
  guint64 alternatives_ = 1;
  guint64 outside_tests_ = 0; // in the trees but the disjunction
  guint64 inside_tests_ = 0;  // in all the alternatives of the disjunction
};

} // namespace wse

#endif
