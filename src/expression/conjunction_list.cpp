#include "expression/conjunction_list.h"

namespace wse::normal_form {

void ConjunctionList::append(Term *t)
{
  if (t->kind == NodeShape::Or)
    disjunctions_.push_back(front_ + slots_.size());
  slots_.push_back(t);
  ++counts_.length;
  counts_.count(t->kind, 1);
}

void ConjunctionList::drop_removed()
{
  while (!slots_.empty() && slots_.front() == nullptr) {
    slots_.pop_front();
    ++front_;
  }
}

Term *ConjunctionList::remove_first()
{
  drop_removed();
  Term *t = slots_.front();
  slots_.pop_front();
  ++front_;
  if (t->kind == NodeShape::Or)
    disjunctions_.pop_front();
  --counts_.length;
  counts_.count(t->kind, -1);
  return t;
}

Term *ConjunctionList::remove_first_disjunction()
{
  Term *&slot = slots_[disjunctions_.front() - front_];
  disjunctions_.pop_front();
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
  disjunctions_.clear();
  front_ = 0;
  counts_ = Seq();
}

std::vector<Term *> ConjunctionList::terms() const
{
  std::vector<Term *> out;
  out.reserve(counts_.length);
  for_each([&out](Term *t) { out.push_back(t); });
  return out;
}

} // namespace wse::normal_form
