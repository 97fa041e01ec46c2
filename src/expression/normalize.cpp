// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/normalize.h"

#include "expression/normal_form.h"

namespace wse {

Expression *or_op_to_dnf(Expression *self)
{
  g_return_val_if_fail(IS_OR_OP(self), nullptr);
  return normal_form_or_to_dnf(self);
}

Expression *expression_to_dnf(Expression *self)
{
  if (self == nullptr)
    return nullptr;
  return normal_form_to_dnf(self);
}

Expression *expression_normalize(Expression *self)
{
  g_return_val_if_fail(IS_EXPRESSION(self), nullptr);
  return normal_form_normalize(self);
}

} // namespace wse
