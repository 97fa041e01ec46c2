// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/normal_form.h"

#include "expression/rewriting.h"

namespace wse {
namespace {

using normal_form::Constant;
using normal_form::Cursor;
using normal_form::Disjunct;
using normal_form::Rewriting;
using normal_form::Source;
using normal_form::Term;
using normal_form::Terms;

// The results of one run: the nodes of expression_to_dnf, or the reading of
// expression_normalize, which absorbs the constants.
class Run {
public:
  Run() : rewriting_(terms_) {}

  Rewriting &rewriting() { return rewriting_; }

  Expression *dnf_tree();
  Expression *normalized_tree();
  NormalKind normalized(NormalFormVisitor *visitor);

private:
  enum class Reading { False, True, Tests };
  Reading read(const Disjunct &d);

  // Must stay declared before rewriting_, which is constructed from it: members are initialized in
  // declaration order.
  Terms terms_;
  Rewriting rewriting_;
  Cursor walk_;
};

Expression *Run::dnf_tree()
{
  // An argument that is already a disjunction of conjunctions is returned itself, with a new
  // reference for the caller.
  if (Term *whole = rewriting_.whole())
    return static_cast<Expression *>(g_object_ref(terms_.node_of(whole)));
  Expression *result = or_op_new(nullptr);
  for (const Disjunct &d : rewriting_.disjuncts()) {
    if (d.wrapped != nullptr) {
      // and_op_new_take consumes a reference, so one is added first; the new AndOp then passes to
      // the OrOp the same way.
      or_op_add_take(
          result, and_op_new_take(
                      static_cast<Expression *>(g_object_ref(terms_.node_of(d.wrapped))), nullptr));
    } else if (d.term != nullptr) {
      // A conjunction kept whole by the rewriting is reused as a node; or_op_add takes its own
      // reference.
      or_op_add(result, terms_.node_of(d.term));
    } else {
      Expression *conjunction = and_op_new(nullptr);
      walk_.reset(d.literals);
      while (Term *t = walk_.next())
        and_op_add(conjunction, terms_.node_of(t));
      or_op_add_take(result, conjunction);
    }
  }
  return result;
}

// expression_normalize's reading of one disjunct: a FalseConst drops it, TrueConsts drop
// themselves, and a disjunct left without tests makes the whole result true.
Run::Reading Run::read(const Disjunct &d)
{
  // Stays false for an empty disjunct too, which therefore reads as True. With a test a, {a,
  // TrueConst} gives Tests, {TrueConst} gives True and {a, FalseConst} gives False.
  bool has_test = false;
  walk_.reset(d.literals);
  while (Term *t = walk_.next()) {
    if (t->constant == Constant::False)
      return Reading::False;
    if (t->constant != Constant::True)
      has_test = true;
  }
  return has_test ? Reading::Tests : Reading::True;
}

NormalKind Run::normalized(NormalFormVisitor *visitor)
{
  // The kind is settled over all disjuncts before the visitor is called, since a True disjunct at
  // the end would void the alternatives before it.
  bool any = false;
  for (const Disjunct &d : rewriting_.disjuncts()) {
    const Reading reading = read(d);
    if (reading == Reading::True)
      return NormalKind::True;
    any = any || reading == Reading::Tests;
  }
  // Either there are no disjuncts or each one contains a FalseConst.
  if (!any)
    return NormalKind::False;
  if (visitor != nullptr) {
    for (const Disjunct &d : rewriting_.disjuncts()) {
      if (read(d) != Reading::Tests)
        continue;
      visitor->begin_alternative();
      // read() has moved walk_ through these same literals, so it has to start again.
      walk_.reset(d.literals);
      while (Term *t = walk_.next())
        if (t->constant != Constant::True)
          visitor->test({t->node, t->source == Source::Negated});
    }
  }
  return NormalKind::Alternatives;
}

// The tree of normalized(): new conjunctions around the tests of the normal form.
Expression *Run::normalized_tree()
{
  // Without a visitor this only decides the kind; the tests are collected below.
  const NormalKind kind = normalized(nullptr);
  if (kind == NormalKind::True)
    return true_const_new();
  if (kind == NormalKind::False)
    return false_const_new();
  Expression *result = or_op_new(nullptr);
  for (const Disjunct &d : rewriting_.disjuncts()) {
    if (read(d) != Reading::Tests)
      continue;
    Expression *term = and_op_new(nullptr);
    walk_.reset(d.literals);
    while (Term *t = walk_.next())
      if (t->constant != Constant::True)
        and_op_add(term, terms_.node_of(t));
    or_op_add_take(result, term);
  }
  return result;
}

} // namespace

Expression *normal_form_to_dnf(Expression *self)
{
  Run run;
  // Fails when negations lead to a bare Expression, which has no normal form; the caller gets NULL
  // here, while normal_form_normalize turns the same case into a FalseConst.
  if (!run.rewriting().tree(self))
    return nullptr;
  return run.dnf_tree();
}

Expression *normal_form_or_to_dnf(Expression *self)
{
  Run run;
  // Unlike tree(), disjunction() does not mark the argument as its own result, so a new OrOp is
  // built even when it is in normal form already.
  run.rewriting().disjunction(self);
  return run.dnf_tree();
}

Expression *normal_form_normalize(Expression *self)
{
  Run run;
  if (!run.rewriting().tree(self))
    return false_const_new();
  return run.normalized_tree();
}

NormalKind normal_form_normalize_conjunction(Expression *const *trees, std::size_t count,
                                             NormalFormVisitor *visitor)
{
  Run run;
  // The trees go in as terms of one conjunction, so no AndOp has to be created to hold them.
  run.rewriting().conjunction(trees, count);
  return run.normalized(visitor);
}

} // namespace wse
