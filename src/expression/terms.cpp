// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/terms.h"

#include "expression/negation.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace wse::normal_form {

// Wraps expression nodes in terms for the rewriting and turns terms back into nodes on request. A
// term starts with just its kind, source and node; its child sequence, flattened sequence and
// result node are worked out at first use and kept on it. Negation is lazy in the same way: it
// flips the kind and leaves the node alone, and children() then negates one level further down.
// Input nodes stay borrowed, while those node_of creates belong to this object until its
// destructor.
static_assert(offsetof(AndOp, children) == offsetof(OrOp, children),
              "conjunctions and disjunctions share one layout");

Terms::~Terms()
{
  for (Term *t : built_)
    g_object_unref(t->made);
}

Term *Terms::term(NodeShape kind, Source source, Expression *node)
{
  Term &t = terms_.emplace_back();
  t.kind = kind;
  t.source = source;
  t.node = node;
  // Callers keep this pointer while more terms are added, so terms_ must not move its elements as
  // it grows.
  return &t;
}

Constant Terms::constant_of(Expression *node) const
{
  const GType type = G_TYPE_FROM_INSTANCE(node);
  // Exact test types are ruled out first, which spares them the slower derived-class checks below.
  const bool test = type == shapes_.equal || type == shapes_.not_equal;
  if (type == shapes_.true_const || (!test && IS_TRUE_CONST(node)))
    return Constant::True;
  if (type == shapes_.false_const || (!test && IS_FALSE_CONST(node)))
    return Constant::False;
  return Constant::None;
}

Term *Terms::input(Expression *node)
{
  Term *t = term(shapes_.of(node), Source::Input, node);
  if (t->kind == NodeShape::Literal)
    t->constant = constant_of(node);
  return t;
}

// The result is one level deep: the complement of a AND b is an Or term still pointing at the
// AndOp, whose children come out negated later.
Term *Terms::negate(Expression *node)
{
  if (node == nullptr)
    return nullptr;
  switch (shapes_.of(node)) {
  case NodeShape::Literal: {
    Term *t = term(NodeShape::Literal, Source::Negated, node);
    const Constant own = constant_of(node);
    t->constant = own == Constant::True    ? Constant::False
                  : own == Constant::False ? Constant::True
                                           : Constant::None;
    return t;
  }
  case NodeShape::And:
    return term(NodeShape::Or, Source::Negated, node);
  case NodeShape::Or:
    return term(NodeShape::And, Source::Negated, node);
  case NodeShape::Not:
    // Two negations cancel, so the child is read as it stands; it may itself be a NotOp, which is
    // why callers loop.
    return input(not_op_get_child(node));
  case NodeShape::Bare:
    break;
  }
  return nullptr;
}

Term *Terms::made(NodeShape kind)
{
  Term *t = term(kind, Source::Made, nullptr);
  t->own = &owns_.emplace_back();
  return t;
}

// The items are not copied: the array has to outlive the sequence and stay unchanged.
Seq *Terms::leaf(Term *const *items, std::size_t count)
{
  Seq &seq = seqs_.emplace_back();
  seq.items = items;
  seq.length = static_cast<unsigned>(count);
  for (std::size_t i = 0; i < count; ++i)
    seq.count(items[i]->kind, 1);
  return &seq;
}

Seq *Terms::single(Term *t)
{
  if (t->single == nullptr) {
    Term **one = array(1);
    one[0] = t;
    t->single = leaf(one, 1);
  }
  return t->single;
}

Seq *Terms::children(Term *t)
{
  if (t->children != nullptr)
    return t->children;
  if (t->source == Source::Made) {
    const std::vector<Term *> &own = *t->own;
    Term **items = array(own.size());
    // Made conjunctions are stored backwards so that a prefix can be pushed at the end: b, a with
    // p added reads as p, a, b.
    if (t->kind == NodeShape::And)
      std::reverse_copy(own.begin(), own.end(), items);
    else
      std::copy(own.begin(), own.end(), items);
    t->children = leaf(items, own.size());
    if (t->kind == NodeShape::And)
      t->flat = t->children; // made conjunctions are flattened when made
    release(t);
    return t->children;
  }
  // AndOp and OrOp share their layout; the term's kind says which one the node is (the node a
  // Negated term complements is of the other kind).
  GSList *list = reinterpret_cast<AndOp *>(t->node)->children;
  // Sized for the whole list; n may end up smaller when negation drops children.
  Term **children = array(g_slist_length(list));
  std::size_t n = 0;
  for (GSList *l = list; l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    // Negation leaves out children whose complement is absent.
    if (Term *c = t->source == Source::Input ? input(child) : negate(child))
      children[n++] = c;
  }
  t->children = leaf(children, n);
  return t->children;
}

// Built once per term and without recursion: chains of conjunctions are as deep as the text
// they came from.
Seq *Terms::flat(Term *t)
{
  if (t->flat != nullptr)
    return t->flat;
  Seq *own = children(t);
  // With no nested conjunction, the children already are the flat form and the sequence is shared.
  if (own->ands == 0) {
    t->flat = own;
    return own;
  }
  std::vector<Term *> collected;
  std::vector<Cursor> levels;
  levels.emplace_back(own);
  while (!levels.empty()) {
    Term *c = levels.back().next();
    if (c == nullptr) {
      levels.pop_back();
    } else if (c->kind != NodeShape::And) {
      // Disjunctions and negations are kept whole. For a, (b, (c)), d the walk collects a, b, c,
      // d.
      collected.push_back(c);
    } else if (c->flat != nullptr) {
      for (Cursor f(c->flat); Term *x = f.next();)
        collected.push_back(x);
    } else {
      levels.emplace_back(children(c));
    }
  }
  Term **items = array(collected.size());
  std::copy(collected.begin(), collected.end(), items);
  t->flat = leaf(items, collected.size());
  return t->flat;
}

// True for an empty sequence. Nested conjunctions fail the test, since their parent's children are
// then not all literals.
bool Terms::all_conjunctions(Seq *seq)
{
  for (Cursor c(seq); Term *t = c.next();)
    if (t->kind != NodeShape::And || !children(t)->conjunction())
      return false;
  return true;
}

Expression *Terms::node_of(Term *t)
{
  if (t->source == Source::Input)
    return t->node;
  // A term used in several alternatives gets one node, shared by them.
  if (t->made != nullptr)
    return t->made;
  Expression *made = nullptr;
  if (t->kind == NodeShape::Literal) {
    made = expression_negate(t->node);
  } else {
    // A result holds disjunctions of conjunctions of literals only: at most three levels.
    made = t->kind == NodeShape::And ? and_op_new(nullptr) : or_op_new(nullptr);
    for (Cursor c(children(t)); Term *child = c.next();) {
      Expression *n = node_of(child);
      // Adding must leave the child's reference alone: it is either borrowed input or released
      // through built_, so the taking variants would not fit here.
      t->kind == NodeShape::And ? and_op_add(made, n) : or_op_add(made, n);
    }
  }
  t->made = made;
  built_.push_back(t);
  return made;
}

} // namespace wse::normal_form
