/* SPDX-License-Identifier: MIT */
// Disjunctive normal form of expression trees: the engine's front, and with it the rest of its
// interface (negation, the kind tests, the size count). The conversion reads the normal form of
// its entries through conjunction_form.h; these operations stay for trees that exist, which is
// how the tests compare the engine with the literal rewriting steps.
//
// Every argument is borrowed; every result is a new reference, which may share nodes with the
// argument or be the argument itself. Only negation creates new test nodes. How the engine
// behind them works: docs/internals.md.
#ifndef WSE_EXPRESSION_NORMALIZE_H
#define WSE_EXPRESSION_NORMALIZE_H

#include "expression/dnf_size.h"
#include "expression/expression.h"
#include "expression/kind_tests.h"
#include "expression/negation.h"

namespace wse {

/* TrueConst, FalseConst, or an OrOp of AndOps of EqualOp/NotEqualOp tests (none empty). */
Expression *expression_normalize(Expression *self);

// An OrOp of conjunctions; absent for an absent argument or a bare Expression.
Expression *expression_to_dnf(Expression *self);
Expression *or_op_to_dnf(Expression *self);

} // namespace wse

#endif
