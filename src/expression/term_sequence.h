/* SPDX-License-Identifier: MIT */
// Sequences of terms, read-only once made: the children of a node, what flattening splices in
// for a term, the tests of a disjunct. The engine as a whole: docs/internals.md.
#ifndef WSE_EXPRESSION_TERM_SEQUENCE_H
#define WSE_EXPRESSION_TERM_SEQUENCE_H

#include "expression/node_shapes.h"

#include <cstddef>

namespace wse::normal_form {

struct Term;

// An immutable sequence, with the number of terms of each shape but literals.
struct Seq {
  unsigned length = 0;
  unsigned ors = 0, nots = 0, ands = 0, bares = 0;
  Term *const *items = nullptr;

  bool conjunction() const { return ors == 0 && nots == 0 && ands == 0 && bares == 0; }
  void count(NodeShape shape, int delta);
};

// Walks a sequence in order.
class Cursor {
public:
  Cursor() = default;
  explicit Cursor(const Seq *seq) : seq_(seq) {}

  void reset(const Seq *seq)
  {
    seq_ = seq;
    index_ = 0;
  }

  // The next term, or null at the end.
  Term *next() { return index_ < seq_->length ? seq_->items[index_++] : nullptr; }

private:
  const Seq *seq_ = nullptr;
  std::size_t index_ = 0;
};

} // namespace wse::normal_form

#endif
