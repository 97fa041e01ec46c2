// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/rewriting.h"

#include <algorithm>
#include <utility>

namespace wse::normal_form {

using Kind = NodeShape;

bool Rewriting::tree(Expression *tree)
{
  Term *x = terms_.input(tree);
  while (x != nullptr && x->kind == Kind::Not)
    x = terms_.negate(not_op_get_child(x->node));
  if (x == nullptr || x->kind == Kind::Bare)
    return false;
  // A disjunction of conjunctions is its own normal form: the result is that node.
  if (x->kind == Kind::Or && terms_.all_conjunctions(terms_.children(x)))
    whole_ = x;
  rewrite(x);
  drain();
  return true;
}

void Rewriting::disjunction(Expression *disjunction)
{
  push_frame(terms_.input(disjunction));
  drain();
}

void Rewriting::conjunction(Expression *const *trees, std::size_t count)
{
  Term **items = terms_.array(count);
  for (std::size_t i = 0; i < count; ++i)
    items[i] = terms_.input(trees[i]);
  Seq *seq = terms_.leaf(items, count);
  if (seq->conjunction()) {
    emit(seq, nullptr);
  } else {
    ConjunctionList list(seq, walk_);
    rewrite_conjunction(list);
  }
  drain();
}

void Rewriting::emit(const ConjunctionList &literals)
{
  Term **items = terms_.array(literals.counts().length);
  literals.terms(items);
  emit(terms_.leaf(items, literals.counts().length), nullptr);
}

// An alternative of a disjunction that is read, as a conjunction of the rewriting: what
// flattening splices in for it, in reverse order. Terms it shares with the original are
// held in one more place now.
Term *Rewriting::copied_alternative(Term *alternative)
{
  Term *copy = terms_.made(Kind::And);
  const Seq *spliced = terms_.spliced(alternative); // a leaf: children and flat are leaves
  copy->own->reserve(spliced->length + 1);
  for (std::size_t i = spliced->length; i-- > 0;) {
    Terms::share(spliced->items[i]);
    copy->own->push_back(spliced->items[i]);
  }
  return copy;
}

// The distribute step's new disjunction: the prefix, in order, in front of every alternative. A
// disjunction that the rewriting holds alone becomes the result itself, its alternatives
// changed in place, so that a step costs the prefix and no new terms: the long runs of steps
// that many entries take leave nothing behind. Any other disjunction is copied.
Term *Rewriting::distributed(Term *const *prefix, std::size_t count, Term *disjunction)
{
  Term *result = disjunction;
  if (Terms::writable(disjunction)) {
    for (Term *&alternative : *disjunction->own)
      if (!Terms::writable(alternative))
        alternative = copied_alternative(alternative);
  } else {
    result = terms_.made(Kind::Or);
    Seq *alternatives = terms_.children(disjunction);
    result->own->reserve(alternatives->length);
    for (Cursor c(alternatives); Term *alternative = c.next();)
      result->own->push_back(copied_alternative(alternative));
  }
  if (result->own->size() > 1)
    for (std::size_t i = 0; i < count; ++i)
      Terms::share(prefix[i]);
  for (Term *alternative : *result->own)
    for (std::size_t i = count; i-- > 0;)
      alternative->own->push_back(prefix[i]);
  return result;
}

Rewriting::Step Rewriting::distribute(ConjunctionList &list, Term **result)
{
  if (list.counts().ors == 0)
    return Step::None;
  Term *disjunction = list.remove_first_disjunction();
  if (list.empty()) {
    *result = disjunction;
    return Step::Or;
  }
  Term *first = list.remove_first();
  Term *made = nullptr;
  if (first->kind == Kind::And) {
    const Seq *spliced = terms_.flat(first);
    made = distributed(spliced->items, spliced->length, disjunction);
  } else {
    made = distributed(&first, 1, disjunction);
  }
  if (list.empty()) {
    *result = made;
    return Step::Or;
  }
  list.append(made);
  return Step::And;
}

// Negations of the NotOp children pushed down, then nested conjunctions spliced in, as
// expression_to_dnf does before it goes on with a conjunction. False when there is nothing to
// do.
bool Rewriting::push_negations(ConjunctionList &list)
{
  if (list.counts().nots == 0 && list.counts().ands == 0)
    return false;
  ConjunctionList pushed;
  list.for_each([&](Term *t) {
    if (t->kind == Kind::Not) {
      t = terms_.negate(not_op_get_child(t->node));
      if (t == nullptr)
        return;
    }
    if (t->kind == Kind::And) {
      walk_.reset(terms_.flat(t));
      while (Term *x = walk_.next())
        pushed.append(x);
    } else {
      pushed.append(t);
    }
  });
  list = std::move(pushed);
  return true;
}

// With one disjunction and otherwise literals, the steps distribute the literals into it one
// at a time in list order, each in front of what the ones before it made: every alternative
// comes out as the literals in reverse order followed by the alternative. Taken one at a time,
// as many steps as literals, each leaving terms behind, and this is the shape most rewriting
// of a conjunction of many entries ends in.
void Rewriting::fold_literals(ConjunctionList &list)
{
  Term *disjunction = list.remove_first_disjunction();
  prefix_.resize(list.counts().length);
  list.terms(prefix_.data());
  list.clear();
  std::reverse(prefix_.begin(), prefix_.end());
  push_frame(distributed(prefix_.data(), prefix_.size(), disjunction));
}

// expression_to_dnf of an AndOp with the list's terms, which is not a conjunction.
void Rewriting::rewrite_conjunction(ConjunctionList &list)
{
  for (;;) {
    const Seq &counts = list.counts();
    if (counts.conjunction()) {
      emit(list);
      list.clear();
      return;
    }
    if (counts.ors == 1 && counts.nots == 0 && counts.ands == 0 && counts.bares == 0 &&
        counts.length > 1) {
      fold_literals(list);
      return;
    }
    Term *result = nullptr;
    const Step step = distribute(list, &result);
    if (step == Step::Or) {
      push_frame(result);
      return;
    }
    // Left with nodes of no shape only, the steps would go round for ever.
    if (!push_negations(list) && step == Step::None) {
      list.clear();
      return;
    }
  }
}

// expression_to_dnf of a term, up to where it hands on to or_op_to_dnf (a new frame).
void Rewriting::rewrite(Term *x)
{
  while (x != nullptr && x->kind == Kind::Not)
    x = terms_.negate(not_op_get_child(x->node));
  if (x == nullptr)
    return;
  switch (x->kind) {
  case Kind::Literal:
    emit_wrapped(x);
    return;
  case Kind::And: {
    Seq *own = terms_.children(x);
    if (own->conjunction()) {
      emit(own, x);
      return;
    }
    ConjunctionList list(own, walk_);
    rewrite_conjunction(list);
    return;
  }
  case Kind::Or:
    // Its normal form is that of or_op_to_dnf, also when it is one already.
    push_frame(x);
    return;
  case Kind::Not:
  case Kind::Bare:
    return;
  }
}

// One child of or_op_to_dnf: a conjunction is distributed once before expression_to_dnf takes
// it. An owned child is a writable conjunction of the rewriting that nothing else holds.
void Rewriting::rewrite_child(Term *c, bool owned)
{
  if (c->kind == Kind::Literal) {
    emit_wrapped(c);
    return;
  }
  if (c->kind != Kind::And) {
    rewrite(c);
    return;
  }
  if (owned) {
    ConjunctionList list(c);
    if (list.counts().conjunction())
      emit(list);
    else
      distribute_once(list);
    return;
  }
  Seq *own = terms_.children(c);
  if (own->conjunction()) {
    emit(own, c);
    return;
  }
  ConjunctionList list(own, walk_);
  distribute_once(list);
}

void Rewriting::distribute_once(ConjunctionList &list)
{
  Term *result = nullptr;
  switch (distribute(list, &result)) {
  case Step::None:
  case Step::And:
    rewrite_conjunction(list);
    return;
  case Step::Or:
    push_frame(result);
    return;
  }
}

// or_op_to_dnf of a disjunction: its alternatives are taken when the rewriting holds it alone.
void Rewriting::push_frame(Term *disjunction)
{
  Frame frame;
  if (Terms::writable(disjunction))
    frame.owned = disjunction;
  else
    frame.cursor.reset(terms_.children(disjunction));
  frame.ahead = frame.next();
  if (frame.ahead != nullptr)
    frames_.push_back(std::move(frame));
}

// The or_op_to_dnf calls in progress, innermost last, until all are done.
void Rewriting::drain()
{
  while (!frames_.empty()) {
    Frame &top = frames_.back();
    Term *child = top.ahead;
    const bool owned = top.owned != nullptr && Terms::writable(child);
    top.ahead = top.next();
    if (top.ahead == nullptr) {
      if (top.owned != nullptr) {
        // Used up: its alternatives are being rewritten.
        Terms::release(top.owned);
      }
      frames_.pop_back();
    }
    rewrite_child(child, owned);
  }
}

} // namespace wse::normal_form
