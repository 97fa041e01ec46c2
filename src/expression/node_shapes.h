/* SPDX-License-Identifier: MIT */
// How the normal form reads a node: a test or constant, a connective, a negation, or a bare
// Expression, which is none of them. The engine as a whole: docs/internals.md.
#ifndef WSE_EXPRESSION_NODE_SHAPES_H
#define WSE_EXPRESSION_NODE_SHAPES_H

#include "expression/expression.h"

namespace wse {

enum class NodeShape : unsigned char { Literal, And, Or, Not, Bare };

// Tells node shapes apart. The classes the library makes are compared by exact type, which is
// cheap; anything else (a class derived from them) goes through the type system's checks.
class NodeShapes {
public:
  NodeShapes();

  NodeShape of(Expression *node) const
  {
    const GType type = G_TYPE_FROM_INSTANCE(node);
    if (type == equal || type == not_equal || type == true_const || type == false_const)
      return NodeShape::Literal;
    if (type == and_op)
      return NodeShape::And;
    if (type == or_op)
      return NodeShape::Or;
    if (type == not_op)
      return NodeShape::Not;
    return of_derived(node);
  }

  const GType equal, not_equal, true_const, false_const, and_op, or_op, not_op;

private:
  static NodeShape of_derived(Expression *node);
};

} // namespace wse

#endif
