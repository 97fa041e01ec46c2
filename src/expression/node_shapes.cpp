// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/node_shapes.h"

#include "expression/kind_tests.h"

namespace wse {

// Fetches the class types once at construction, so that of() compares stored values; of_derived is
// reached only when a node's exact type matches none of them.
NodeShapes::NodeShapes()
    : equal(equal_op_get_type()), not_equal(not_equal_op_get_type()),
      true_const(true_const_get_type()), false_const(false_const_get_type()),
      and_op(and_op_get_type()), or_op(or_op_get_type()), not_op(not_op_get_type())
{
}

NodeShape NodeShapes::of_derived(Expression *node)
{
  if (expression_is_literal(node))
    return NodeShape::Literal;
  if (IS_AND_OP(node))
    return NodeShape::And;
  if (IS_OR_OP(node))
    return NodeShape::Or;
  if (IS_NOT_OP(node))
    return NodeShape::Not;
  // A plain Expression lands here too, as does a class derived directly from it.
  return NodeShape::Bare;
}

} // namespace wse
