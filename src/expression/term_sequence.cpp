// SPDX-License-Identifier: MIT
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

void Seq::add_counts(const Seq &other)
{
  length += other.length;
  ors += other.ors;
  nots += other.nots;
  ands += other.ands;
  bares += other.bares;
}

void Cursor::descend(const Seq *seq)
{
  while (seq->left != nullptr) {
    pending_.push_back(seq->right);
    seq = seq->left;
  }
  leaf_ = seq;
  index_ = 0;
}

Term *Cursor::next()
{
  for (;;) {
    if (leaf_ != nullptr && index_ < leaf_->length)
      return leaf_->items[index_++];
    if (pending_.empty())
      return nullptr;
    const Seq *right = pending_.back();
    pending_.pop_back();
    descend(right);
  }
}

} // namespace wse::normal_form
