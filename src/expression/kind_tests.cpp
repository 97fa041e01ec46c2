// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/kind_tests.h"

namespace wse {

gboolean expression_is_literal(Expression *self)
{
  return self != nullptr && (IS_EQUAL_OP(self) || IS_NOT_EQUAL_OP(self) || IS_FALSE_CONST(self) ||
                             IS_TRUE_CONST(self));
}

gboolean expression_is_conjunction(Expression *self)
{
  if (self == nullptr || !IS_AND_OP(self))
    return FALSE;
  for (GSList *l = and_op_get_children(self); l != nullptr; l = l->next)
    if (!expression_is_literal(static_cast<Expression *>(l->data)))
      return FALSE;
  return TRUE;
}

} // namespace wse
