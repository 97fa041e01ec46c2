/* SPDX-License-Identifier: MIT */
// The terms of one run of the normal form: the nodes of the argument, the complements that
// negation would create, and the conjunctions and disjunctions that the rewriting creates.
// Nodes are built only for the terms a result holds. The engine as a whole: docs/internals.md.
#ifndef WSE_EXPRESSION_TERMS_H
#define WSE_EXPRESSION_TERMS_H

#include "expression/term_sequence.h"
#include "util/inline_arena.h"

#include <cstddef>
#include <deque>
#include <memory_resource>
#include <vector>

namespace wse::normal_form {

// Input: a node of the argument. Negated: the complement of a node of the argument. Made: a
// conjunction or disjunction of the rewriting.
enum class Source : unsigned char { Input, Negated, Made };

enum class Constant : unsigned char { None, True, False };

// Negation is applied to nodes of the argument only (it never creates a NotOp, so what it
// meets below a NotOp is the argument's), and a Negated term reads its children once, when
// first asked: that is negation's result, shared wherever the rewriting puts it. Each part
// made on first use (children, flat, single, made) is made once and never changes.
struct Term {
  NodeShape kind = NodeShape::Bare;
  Source source = Source::Input;
  Constant constant = Constant::None; // Literal: what it is, negation taken into account
  Expression *node = nullptr;         // Input: the node itself; Negated: the node it complements
  Seq *children = nullptr;            // And, Or: on first use (Made: when it settles)
  Seq *flat = nullptr;        // And: the children with nested conjunctions spliced in, on first use
  Seq *single = nullptr;      // the sequence of this term alone, on first use
  Expression *made = nullptr; // the node in a result, built on first use
  // Made, while only one place holds the term (and it is not shared): what it holds, which the
  // rewriting changes in place instead of building the next step's term. A conjunction keeps
  // its children in reverse order, so that distribution puts a conjunct in front with a push;
  // a disjunction keeps its alternatives in order. Read by anything else, the term settles
  // into children once and for all.
  std::vector<Term *> *own = nullptr; // in the run's store of such vectors, while in use
  // Held in more than one place: read, never changed. Terms::share sets it before a term is
  // held in one more place, so a writable term is held in exactly one.
  bool shared = false;
};

class Terms {
public:
  Terms() = default;
  Terms(const Terms &) = delete;
  Terms &operator=(const Terms &) = delete;
  ~Terms();

  Term *input(Expression *node);
  // expression_negate of a node of the argument: null for a node of no shape, the child for a
  // NotOp, a new term otherwise.
  Term *negate(Expression *node);
  // A conjunction or disjunction of the rewriting, empty, in the rewriting's hands.
  Term *made(NodeShape kind);
  // Whether the rewriting may change the term in place.
  static bool writable(const Term *t) { return t->own != nullptr && !t->shared; }
  // Gives back the room of a made term that is used up or settled.
  static void release(Term *t)
  {
    std::vector<Term *>().swap(*t->own);
    t->own = nullptr;
  }
  // Marks a term that is about to be held in one more place.
  static void share(Term *t)
  {
    if (t->source == Source::Made)
      t->shared = true;
  }

  // Room for the terms of a leaf, in the run's memory.
  Term **array(std::size_t count)
  {
    return static_cast<Term **>(
        memory_.resource()->allocate(sizeof(Term *) * (count > 0 ? count : 1), alignof(Term *)));
  }
  Seq *leaf(Term *const *items, std::size_t count);
  Seq *single(Term *t);

  // The children of a conjunction or disjunction, in order. A made term settles: it is not
  // changed any more.
  Seq *children(Term *t);
  // The children of a conjunction with nested conjunctions spliced in.
  Seq *flat(Term *t);
  // What flattening splices in for a term: a conjunction's flattened children, anything else
  // itself.
  Seq *spliced(Term *t) { return t->kind == NodeShape::And ? flat(t) : single(t); }
  bool all_conjunctions(Seq *seq);

  // The node of a term in a result: the argument's own, or one built once for the run, which
  // holds a reference to it.
  Expression *node_of(Term *t);

  const NodeShapes &shapes() const { return shapes_; }

private:
  Term *term(NodeShape kind, Source source, Expression *node);
  Constant constant_of(Expression *node) const;

  const NodeShapes shapes_;
  // Terms, sequences and the terms of leaves live until the run ends, so they are only ever
  // allocated: a monotonic resource over an inline block, where ordinary filters fit, costs no
  // malloc and no free per term; so does the list of built terms, which only grows. What a
  // made term holds while it changes is on the general heap, and goes back as soon as the term
  // settles or is used up, as do the lists and frames of the steps: in the run's memory, what
  // they leave behind as they grow and go would stay until the end (a benchmark of the largest
  // accepted filters showed up to a tenth more peak memory).
  InlineArena<3072> memory_;
  // Deques: terms and sequences point at each other, so they must not move.
  std::pmr::deque<Term> terms_{memory_.resource()};
  std::pmr::deque<Seq> seqs_{memory_.resource()};
  // Apart: most terms never need one.
  std::pmr::deque<std::vector<Term *>> owns_{memory_.resource()};
  std::pmr::vector<Term *> built_{memory_.resource()}; // terms with a node of their own
};

} // namespace wse::normal_form

#endif
