/* SPDX-License-Identifier: MIT */
/* Disjunctive normal form of expression trees.
 *
 * Every argument is borrowed; every result is a new reference, which may share nodes with the
 * argument or be the argument itself. Only negation creates new test nodes. How the engine
 * behind them works: docs/internals.md.
 */
#ifndef WSE_EXPRESSION_NORMALIZE_H
#define WSE_EXPRESSION_NORMALIZE_H

#include "expression/expression.h"

namespace wse {

/* TrueConst, FalseConst, or an OrOp of AndOps of EqualOp/NotEqualOp tests (none empty). */
Expression *expression_normalize(Expression *self);

Expression *expression_to_dnf(Expression *self);
Expression *or_op_to_dnf(Expression *self);
Expression *expression_negate(Expression *self);
gboolean expression_is_literal(Expression *self);
gboolean expression_is_conjunction(Expression *self);

/* The size of what expression_to_dnf would build, without building it: the number of
 * disjuncts and the number of tests (constants included) in all of them. Counts stop growing
 * past their caps, so any tree can be measured. */
typedef struct {
  guint64 disjuncts;
  guint64 tests;
} ExpressionDnfSize;

ExpressionDnfSize expression_dnf_size(Expression *self, guint64 max_disjuncts, guint64 max_tests);

} // namespace wse

#endif
