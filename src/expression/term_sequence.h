/* SPDX-License-Identifier: MIT */
// Sequences of terms that share their parts: a leaf holds its terms, a concatenation two
// non-empty sequences. Distribution puts one conjunct in front of every alternative of a
// disjunction, and every later step in front of those again: shared, each such step costs one
// concatenation instead of a copy of everything in front.
#ifndef WSE_EXPRESSION_TERM_SEQUENCE_H
#define WSE_EXPRESSION_TERM_SEQUENCE_H

#include "expression/node_shapes.h"

#include <cstddef>
#include <vector>

namespace wse::normal_form {

struct Term;

// An immutable sequence, with the number of terms of each shape but literals.
struct Seq {
  unsigned length = 0;
  unsigned ors = 0, nots = 0, ands = 0, bares = 0;
  const Seq *left = nullptr; // a concatenation: both halves
  const Seq *right = nullptr;
  Term *const *items = nullptr; // a leaf: its terms

  bool conjunction() const { return ors == 0 && nots == 0 && ands == 0 && bares == 0; }
  void count(NodeShape shape, int delta);
  void add_counts(const Seq &other);
};

// Walks a sequence in order, without recursion: concatenations nest as deep as the steps that
// made them.
class Cursor {
public:
  Cursor() = default;
  explicit Cursor(const Seq *seq) { descend(seq); }

  // Starts over on another sequence, keeping the room it has.
  void reset(const Seq *seq)
  {
    pending_.clear();
    descend(seq);
  }

  // The next term, or null at the end.
  Term *next();

private:
  void descend(const Seq *seq);

  const Seq *leaf_ = nullptr;
  std::size_t index_ = 0;
  std::vector<const Seq *> pending_; // right halves still to walk, innermost last
};

} // namespace wse::normal_form

#endif
