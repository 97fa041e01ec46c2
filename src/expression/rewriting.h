/* SPDX-License-Identifier: MIT */
// The steps of expression_to_dnf, taken in the same order on the terms of one run
// (docs/internals.md). The disjuncts come out in the order of the steps, each as the sequence
// of its literals.
#ifndef WSE_EXPRESSION_REWRITING_H
#define WSE_EXPRESSION_REWRITING_H

#include "expression/conjunction_list.h"

namespace wse::normal_form {

// A disjunct of the result: a conjunction term (or a sequence of literals that a new AndOp
// would hold), or a new AndOp around one literal.
struct Disjunct {
  Seq *literals = nullptr;
  Term *term = nullptr;    // the conjunction itself, when the steps return an existing one
  Term *wrapped = nullptr; // the only literal, when the steps put it in an AndOp of its own
};

class Rewriting {
public:
  // Room for the few disjuncts of ordinary filters up front, in one allocation.
  explicit Rewriting(Terms &terms) : terms_(terms) { disjuncts_.reserve(4); }

  // expression_to_dnf(tree); false when the result is absent.
  bool tree(Expression *tree);
  // or_op_to_dnf(disjunction).
  void disjunction(Expression *disjunction);
  // expression_to_dnf of a new AndOp over the trees.
  void conjunction(Expression *const *trees, std::size_t count);

  const std::vector<Disjunct> &disjuncts() const { return disjuncts_; }
  // The argument itself when it is its own normal form, else null.
  Term *whole() const { return whole_; }

private:
  // One or_op_to_dnf in progress: the alternatives still to visit, read from a disjunction or
  // taken from one the rewriting holds alone. The next one is looked at in advance, so that a
  // finished frame is gone before its last child is rewritten.
  struct Frame {
    Cursor cursor;
    Term *owned = nullptr; // the disjunction whose alternatives are taken, if so
    std::size_t index = 0;
    Term *ahead = nullptr;

    Term *next()
    {
      if (owned == nullptr)
        return cursor.next();
      return index < owned->own->size() ? (*owned->own)[index++] : nullptr;
    }
  };

  // The distribute step in place: the first disjunction taken out, the first other term put in
  // front of each of its alternatives. None: the list has no disjunction and stays as it is.
  // Or: the step gives a disjunction, stored in *result, and the list is used up. And: the list
  // is now the children of the new AndOp.
  enum class Step { None, Or, And };

  Step distribute(ConjunctionList &list, Term **result);
  Term *distributed(Term *const *prefix, std::size_t count, Term *disjunction);
  Term *copied_alternative(Term *alternative);
  bool push_negations(ConjunctionList &list);
  void fold_literals(ConjunctionList &list);
  void rewrite_conjunction(ConjunctionList &list);
  void distribute_once(ConjunctionList &list);
  void rewrite(Term *x);
  void rewrite_child(Term *c, bool owned);
  void push_frame(Term *disjunction);
  void drain();

  void emit(Seq *literals, Term *conjunction) { disjuncts_.push_back({literals, conjunction}); }
  void emit(const ConjunctionList &literals);
  void emit_wrapped(Term *literal)
  {
    disjuncts_.push_back({terms_.single(literal), nullptr, literal});
  }

  Terms &terms_;
  Cursor walk_; // for walks that call nothing else that walks
  std::vector<Frame> frames_;
  std::vector<Term *> prefix_; // room for the literals that fold_literals distributes
  std::vector<Disjunct> disjuncts_;
  Term *whole_ = nullptr;
};

} // namespace wse::normal_form

#endif
