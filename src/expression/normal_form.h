/* SPDX-License-Identifier: MIT */
// The normal form computed without the intermediate trees of the rewriting (docs/internals.md).
// Done with nodes, every step would copy child lists and create nodes that the next step
// releases, which makes long results cost more than their size.
#ifndef WSE_EXPRESSION_NORMAL_FORM_H
#define WSE_EXPRESSION_NORMAL_FORM_H

#include "expression/expression.h"

#include <cstddef>

namespace wse {

// A literal of a normal form: a test or constant of the argument, or its complement (a node
// that only negation would have created).
struct NormalLiteral {
  Expression *node;
  bool negated;
};

// Walks the alternatives of a normalized result; see normal_form_normalize_conjunction.
class NormalFormVisitor {
public:
  virtual void begin_alternative() = 0;
  // An EqualOp or NotEqualOp test (node), or its complement.
  virtual void test(const NormalLiteral &literal) = 0;

protected:
  ~NormalFormVisitor() = default;
};

enum class NormalKind { False, True, Alternatives };

// What expression_to_dnf, or_op_to_dnf and expression_normalize give (normalize.h).
Expression *normal_form_to_dnf(Expression *self);
Expression *normal_form_or_to_dnf(Expression *self);
Expression *normal_form_normalize(Expression *self);

// What expression_normalize gives for a new AndOp with the trees as its children in order,
// without building it: FalseConst, TrueConst, or an OrOp of alternatives, whose tests (and
// complements) the visitor, when given, gets in order. The trees are borrowed.
NormalKind normal_form_normalize_conjunction(Expression *const *trees, std::size_t count,
                                             NormalFormVisitor *visitor);

} // namespace wse

#endif
