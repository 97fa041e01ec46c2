// SPDX-License-Identifier: MIT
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
  push_frame(terms_.children(terms_.input(disjunction)));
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

// A new disjunction: the prefix in front of every alternative.
Seq *Rewriting::distributed(Seq *prefix, Term *disjunction)
{
  Seq *alternatives = terms_.children(disjunction);
  Term **items = terms_.array(alternatives->length);
  std::size_t n = 0;
  walk_.reset(alternatives);
  while (Term *d = walk_.next())
    items[n++] = terms_.made(Kind::And, terms_.concat(prefix, terms_.spliced(d)));
  return terms_.leaf(items, n);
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
  Term *made = terms_.made(Kind::Or, distributed(terms_.spliced(first), disjunction));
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
  const std::size_t count = list.counts().length;
  Term **reversed = terms_.array(count);
  list.terms(reversed);
  list.clear();
  std::reverse(reversed, reversed + count);
  push_frame(distributed(terms_.leaf(reversed, count), disjunction));
}

// expression_to_dnf of an AndOp with the list's terms, which is not a conjunction.
void Rewriting::rewrite_conjunction(ConjunctionList &list)
{
  for (;;) {
    const Seq &counts = list.counts();
    if (counts.conjunction()) {
      Term **literals = terms_.array(counts.length);
      list.terms(literals);
      emit(terms_.leaf(literals, counts.length), nullptr);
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
      push_frame(terms_.children(result));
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
    push_frame(terms_.children(x));
    return;
  case Kind::Not:
  case Kind::Bare:
    return;
  }
}

// One child of or_op_to_dnf: a conjunction is distributed once before expression_to_dnf takes
// it.
void Rewriting::rewrite_child(Term *c)
{
  if (c->kind == Kind::Literal) {
    emit_wrapped(c);
    return;
  }
  if (c->kind != Kind::And) {
    rewrite(c);
    return;
  }
  Seq *own = terms_.children(c);
  if (own->conjunction()) {
    emit(own, c);
    return;
  }
  ConjunctionList list(own, walk_);
  Term *result = nullptr;
  switch (distribute(list, &result)) {
  case Step::None:
  case Step::And:
    rewrite_conjunction(list);
    return;
  case Step::Or:
    push_frame(terms_.children(result));
    return;
  }
}

void Rewriting::push_frame(Seq *children)
{
  Frame frame{Cursor(children), nullptr};
  frame.ahead = frame.cursor.next();
  if (frame.ahead != nullptr)
    frames_.push_back(std::move(frame));
}

// The or_op_to_dnf calls in progress, innermost last, until all are done.
void Rewriting::drain()
{
  while (!frames_.empty()) {
    Frame &top = frames_.back();
    Term *child = top.ahead;
    top.ahead = top.cursor.next();
    if (top.ahead == nullptr)
      frames_.pop_back();
    rewrite_child(child);
  }
}

} // namespace wse::normal_form
