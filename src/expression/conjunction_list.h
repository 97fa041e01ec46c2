/* SPDX-License-Identifier: MIT */
// The conjunction being rewritten: its terms in order, and where its disjunctions are, so that
// distribution finds the first one without a walk. The engine as a whole: docs/internals.md.
#ifndef WSE_EXPRESSION_CONJUNCTION_LIST_H
#define WSE_EXPRESSION_CONJUNCTION_LIST_H

#include "expression/terms.h"

#include <vector>

namespace wse::normal_form {

class ConjunctionList {
public:
  ConjunctionList() = default;
  // The terms of a sequence, which keeps them too.
  ConjunctionList(Seq *terms, Cursor &walk)
  {
    slots_.reserve(terms->length);
    walk.reset(terms);
    while (Term *t = walk.next()) {
      Terms::share(t);
      append(t);
    }
  }
  // The terms of a writable conjunction of the rewriting, taken over: the conjunction is used
  // up, and its room goes back at once.
  explicit ConjunctionList(Term *conjunction)
  {
    const std::vector<Term *> &own = *conjunction->own;
    slots_.reserve(own.size());
    for (auto t = own.rbegin(); t != own.rend(); ++t)
      append(*t);
    Terms::release(conjunction);
  }

  bool empty() const { return counts_.length == 0; }
  // The number of terms of each shape.
  const Seq &counts() const { return counts_; }

  void append(Term *t);
  Term *remove_first();
  // A disjunction is only ever removed as the first one of the list.
  Term *remove_first_disjunction();
  void clear();

  template <typename F> void for_each(F f) const
  {
    for (std::size_t i = first_; i < slots_.size(); ++i)
      if (slots_[i] != nullptr)
        f(slots_[i]);
  }
  // Writes the terms in order, counts().length of them.
  void terms(Term **out) const;

private:
  void drop_removed();

  // Removed terms leave a null slot, and the front moves on: the list is a queue, new terms go
  // to the back, and only the first disjunction leaves from the middle. Vectors and not
  // deques: a list lives for one step of most conjunctions, and a deque allocates a block as
  // soon as it is made, a vector only when it holds something.
  std::vector<Term *> slots_;
  std::size_t first_ = 0;                 // slots_[first_] is the front
  std::vector<std::size_t> disjunctions_; // their slots, in order
  std::size_t first_disjunction_ = 0;
  Seq counts_;
};

} // namespace wse::normal_form

#endif
