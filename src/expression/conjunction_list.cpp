// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/conjunction_list.h"

namespace wse::normal_form {

// Keeps the slots, the positions of the disjunctions and the counts per shape in step as terms
// come and go. Slots are skipped or nulled, not erased, so stored positions stay valid until
// clear. Each removal requires that a term of its sort is left.
void ConjunctionList::append(Term *t)
{
  if (t->kind == NodeShape::Or)
    disjunctions_.push_back(slots_.size());
  slots_.push_back(t);
  ++counts_.length;
  counts_.count(t->kind, 1);
}

void ConjunctionList::drop_removed()
{
  while (first_ < slots_.size() && slots_[first_] == nullptr)
    ++first_;
}

Term *ConjunctionList::remove_first()
{
  drop_removed();
  Term *t = slots_[first_++];
  // A disjunction at the front is the earliest one left, so its position is the next to skip.
  if (t->kind == NodeShape::Or)
    ++first_disjunction_;
  --counts_.length;
  counts_.count(t->kind, -1);
  return t;
}

Term *ConjunctionList::remove_first_disjunction()
{
  Term *&slot = slots_[disjunctions_[first_disjunction_++]];
  Term *t = slot;
  slot = nullptr;
  drop_removed();
  --counts_.length;
  counts_.count(t->kind, -1);
  return t;
}

void ConjunctionList::clear()
{
  slots_.clear();
  first_ = 0;
  disjunctions_.clear();
  first_disjunction_ = 0;
  counts_ = Seq();
}

void ConjunctionList::terms(Term **out) const
{
  for_each([&out](Term *t) { *out++ = t; });
}

} // namespace wse::normal_form
