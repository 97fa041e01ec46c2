/* SPDX-License-Identifier: MIT */
// The complement of a tree, with negations pushed down to its tests. The argument is borrowed;
// the result is a new reference. The engine as a whole: docs/internals.md.
#ifndef WSE_EXPRESSION_NEGATION_H
#define WSE_EXPRESSION_NEGATION_H

#include "expression/expression.h"

namespace wse {

// De Morgan down to the tests, whose complements are new nodes with copies of their strings; a
// NotOp gives its child. Absent for an absent argument or a bare Expression, and a child whose
// complement is absent is left out of its parent's.
Expression *expression_negate(Expression *self);

} // namespace wse

#endif
