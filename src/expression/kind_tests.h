/* SPDX-License-Identifier: MIT */
// The two kind tests the normal form adds to the node classes' own. The engine as a whole:
// docs/internals.md.
#ifndef WSE_EXPRESSION_KIND_TESTS_H
#define WSE_EXPRESSION_KIND_TESTS_H

#include "expression/expression.h"

namespace wse {

// An EqualOp, NotEqualOp, FalseConst or TrueConst; false for an absent node.
gboolean expression_is_literal(Expression *self);
// An AndOp whose children are all literals (none at all included); false for an absent node.
gboolean expression_is_conjunction(Expression *self);

} // namespace wse

#endif
