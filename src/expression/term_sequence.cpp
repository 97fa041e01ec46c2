// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/term_sequence.h"

namespace wse::normal_form {

void Seq::count(NodeShape shape, int delta)
{
  switch (shape) {
  case NodeShape::Or:
    ors += delta;
    break;
  case NodeShape::Not:
    nots += delta;
    break;
  case NodeShape::And:
    ands += delta;
    break;
  case NodeShape::Bare:
    bares += delta;
    break;
  case NodeShape::Literal:
    break;
  }
}

} // namespace wse::normal_form
