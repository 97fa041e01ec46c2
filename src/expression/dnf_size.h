/* SPDX-License-Identifier: MIT */
// The size of a normal form, measured without building it: the check that runs before the
// rewriting, since a normal form can be exponential in its argument. The engine as a whole:
// docs/internals.md.
#ifndef WSE_EXPRESSION_DNF_SIZE_H
#define WSE_EXPRESSION_DNF_SIZE_H

#include "expression/expression.h"

#include <cstddef>

namespace wse {

// The number of disjuncts of a normal form and the number of tests (constants included) in
// all of them. A count stops growing just past its cap, so any tree can be measured and a
// count above the cap says "too large" without saying by how much.
typedef struct {
  guint64 disjuncts;
  guint64 tests;
} ExpressionDnfSize;

// The size of what expression_to_dnf would build for the tree.
ExpressionDnfSize expression_dnf_size(Expression *self, guint64 max_disjuncts, guint64 max_tests);

// expression_dnf_size of a new AndOp with the trees (borrowed) as its children.
ExpressionDnfSize normal_form_conjunction_size(Expression *const *trees, std::size_t count,
                                               guint64 max_disjuncts, guint64 max_tests);

} // namespace wse

#endif
