// The conjunction being rewritten: its terms in order, and where its disjunctions are, so that
// distribution finds the first one without a walk.
#ifndef WSE_EXPRESSION_CONJUNCTION_LIST_H
#define WSE_EXPRESSION_CONJUNCTION_LIST_H

#include "expression/terms.h"

#include <deque>

namespace wse::normal_form {

class ConjunctionList {
public:
  ConjunctionList() = default;
  explicit ConjunctionList(Seq *terms)
  {
    for (Cursor c(terms); Term *t = c.next();)
      append(t);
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
    for (Term *t : slots_)
      if (t != nullptr)
        f(t);
  }
  std::vector<Term *> terms() const;

private:
  void drop_removed();

  // Removed terms leave a null slot until they reach the front: the list is a queue, new terms
  // go to the back, and only the first disjunction leaves from the middle.
  std::deque<Term *> slots_;
  std::size_t front_ = 0;                // the position of slots_.front() since the list began
  std::deque<std::size_t> disjunctions_; // their positions, in order
  Seq counts_;
};

} // namespace wse::normal_form

#endif
