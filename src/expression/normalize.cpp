#include "expression/normalize.h"

#include "util/gobject_ptr.h"

#include <algorithm>
#include <vector>

using wse::Ref;

namespace {

using Node = Ref<Expression>;

Expression *ref(Expression *node)
{
  return static_cast<Expression *>(g_object_ref(node));
}

GSList *children(Expression *node)
{
  return IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
}

template <typename Pred> bool all_children(Expression *node, Pred pred)
{
  for (GSList *l = children(node); l != nullptr; l = l->next)
    if (!pred(static_cast<Expression *>(l->data)))
      return false;
  return true;
}

// Calls visit for every child of self in order, descending into children of the same kind as
// if they were spliced in where they stand. Iterative: chains of one connective are as deep as
// the text they came from.
template <typename Visit>
void for_each_spliced(Expression *self, gboolean (*is_kind)(gconstpointer), Visit visit)
{
  std::vector<GSList *> pending = {children(self)};
  while (!pending.empty()) {
    GSList *&next = pending.back();
    if (next == nullptr) {
      pending.pop_back();
      continue;
    }
    auto *child = static_cast<Expression *>(next->data);
    next = next->next;
    if (is_kind(child))
      pending.push_back(children(child));
    else
      visit(child);
  }
}

// Splices nested connectives of the same kind into one, depth first.
Expression *flatten(Expression *self, gboolean (*is_kind)(gconstpointer))
{
  const bool is_and = IS_AND_OP(self);
  Expression *result = is_and ? and_op_new(nullptr) : or_op_new(nullptr);
  for_each_spliced(self, is_kind, [&](Expression *child) {
    if (is_and)
      and_op_add(result, child);
    else
      or_op_add(result, child);
  });
  return result;
}

gboolean is_and_op(gconstpointer node)
{
  return IS_AND_OP(node);
}
gboolean is_or_op(gconstpointer node)
{
  return IS_OR_OP(node);
}

// A one-disjunct normal form around a conjunction, or around a literal.
Expression *single_disjunct(Expression *conjunction)
{
  return or_op_new_take(ref(conjunction), nullptr);
}

Expression *single_literal(Expression *literal)
{
  return or_op_new_take(and_op_new_take(ref(literal), nullptr), nullptr);
}

} // namespace

namespace {

// Sizes of a subtree's normal form and of its negation's, capped.
struct PolarSize {
  ExpressionDnfSize positive;
  ExpressionDnfSize negative;
};

class SizeCounter {
public:
  SizeCounter(guint64 max_disjuncts, guint64 max_tests)
      : max_disjuncts_(max_disjuncts + 1), max_tests_(max_tests + 1)
  {
  }

  PolarSize count(Expression *node)
  {
    if (expression_is_literal(node))
      return {{1, 1}, {1, 1}};
    if (IS_NOT_OP(node)) {
      PolarSize child = count(not_op_get_child(node));
      return {child.negative, child.positive};
    }
    if (IS_AND_OP(node) || IS_OR_OP(node)) {
      // A conjunction multiplies its children's disjuncts; a disjunction adds them. Negation
      // swaps the two.
      const bool is_and = IS_AND_OP(node);
      ExpressionDnfSize product = {1, 0};
      ExpressionDnfSize sum = {0, 0};
      for (GSList *l = children(node); l != nullptr; l = l->next) {
        PolarSize child = count(static_cast<Expression *>(l->data));
        const ExpressionDnfSize &multiplied = is_and ? child.positive : child.negative;
        const ExpressionDnfSize &added = is_and ? child.negative : child.positive;
        // Every test of the product so far meets every disjunct of the child, and back.
        product.tests = add(mul(product.tests, multiplied.disjuncts, max_tests_),
                            mul(multiplied.tests, product.disjuncts, max_tests_), max_tests_);
        product.disjuncts = mul(product.disjuncts, multiplied.disjuncts, max_disjuncts_);
        sum.disjuncts = add(sum.disjuncts, added.disjuncts, max_disjuncts_);
        sum.tests = add(sum.tests, added.tests, max_tests_);
      }
      return is_and ? PolarSize{product, sum} : PolarSize{sum, product};
    }
    return {{0, 0}, {0, 0}};
  }

private:
  static guint64 add(guint64 a, guint64 b, guint64 cap) { return MIN(a + b, cap); }
  static guint64 mul(guint64 a, guint64 b, guint64 cap)
  {
    if (a == 0 || b == 0)
      return 0;
    return a > cap / b ? cap : MIN(a * b, cap);
  }

  guint64 max_disjuncts_;
  guint64 max_tests_;
};

} // namespace

ExpressionDnfSize expression_dnf_size(Expression *self, guint64 max_disjuncts, guint64 max_tests)
{
  g_return_val_if_fail(IS_EXPRESSION(self), (ExpressionDnfSize{0, 0}));
  return SizeCounter(max_disjuncts, max_tests).count(self).positive;
}

gboolean expression_is_literal(Expression *self)
{
  return self != nullptr && (IS_EQUAL_OP(self) || IS_NOT_EQUAL_OP(self) || IS_FALSE_CONST(self) ||
                             IS_TRUE_CONST(self));
}

gboolean expression_is_conjunction(Expression *self)
{
  return self != nullptr && IS_AND_OP(self) &&
         all_children(self, [](Expression *c) { return expression_is_literal(c) != FALSE; });
}

Expression *expression_negate(Expression *self)
{
  if (self == nullptr)
    return nullptr;
  if (IS_EQUAL_OP(self))
    return not_equal_op_new(equal_op_get_key(self), equal_op_get_value(self),
                            equal_op_get_name_space(self));
  if (IS_NOT_EQUAL_OP(self))
    return equal_op_new(not_equal_op_get_key(self), not_equal_op_get_value(self),
                        not_equal_op_get_name_space(self));
  if (IS_AND_OP(self) || IS_OR_OP(self)) {
    const bool to_or = IS_AND_OP(self);
    Expression *result = to_or ? or_op_new(nullptr) : and_op_new(nullptr);
    for (GSList *l = children(self); l != nullptr; l = l->next) {
      Expression *negated = expression_negate(static_cast<Expression *>(l->data));
      if (negated == nullptr)
        continue;
      if (to_or)
        or_op_add_take(result, negated);
      else
        and_op_add_take(result, negated);
    }
    return result;
  }
  if (IS_FALSE_CONST(self))
    return true_const_new();
  if (IS_TRUE_CONST(self))
    return false_const_new();
  if (IS_NOT_OP(self))
    return ref(not_op_get_child(self));
  return nullptr;
}

Expression *and_op_flatten(Expression *self)
{
  g_return_val_if_fail(IS_AND_OP(self), nullptr);
  return flatten(self, is_and_op);
}

Expression *or_op_flatten(Expression *self)
{
  g_return_val_if_fail(IS_OR_OP(self), nullptr);
  return flatten(self, is_or_op);
}

Expression *and_op_distribute(Expression *self)
{
  g_return_val_if_fail(IS_AND_OP(self), nullptr);
  std::vector<Expression *> rest;
  for (GSList *l = and_op_get_children(self); l != nullptr; l = l->next)
    rest.push_back(static_cast<Expression *>(l->data));

  auto found = std::find_if(rest.begin(), rest.end(), [](Expression *c) { return IS_OR_OP(c); });
  if (found == rest.end())
    return ref(self);
  Expression *disjunction = *found;
  rest.erase(found);
  if (rest.empty())
    return ref(disjunction);

  // Only the first other conjunct is distributed here; later steps handle the rest.
  Expression *first = rest.front();
  rest.erase(rest.begin());
  Expression *distributed = or_op_new(nullptr);
  for (GSList *l = or_op_get_children(disjunction); l != nullptr; l = l->next) {
    Node pair =
        Node::take(and_op_new_take(ref(first), ref(static_cast<Expression *>(l->data)), nullptr));
    or_op_add_take(distributed, and_op_flatten(pair.get()));
  }
  if (rest.empty())
    return distributed;

  Expression *result = and_op_new(nullptr);
  for (Expression *c : rest)
    and_op_add(result, c);
  and_op_add_take(result, distributed);
  return result;
}

namespace {

// expression_to_dnf and or_op_to_dnf call each other, and a filter from a remote client can nest
// them as deep as its text is long. They run here as one loop over an explicit stack, so that
// the depth of a tree costs heap, not thread stack; the results are those of the mutual
// recursion, step for step.

// One or_op_to_dnf in progress: its children, visited as if nested disjunctions were spliced
// in, and the normal forms collected so far.
struct OrFrame {
  explicit OrFrame(Node disjunction)
      : input(std::move(disjunction)), pending{or_op_get_children(input.get())},
        collected(Node::take(or_op_new(nullptr)))
  {
  }

  // The next child that is not itself a disjunction, or nullptr at the end.
  Expression *next_child()
  {
    while (!pending.empty()) {
      GSList *&next = pending.back();
      if (next == nullptr) {
        pending.pop_back();
        continue;
      }
      auto *child = static_cast<Expression *>(next->data);
      next = next->next;
      if (!IS_OR_OP(child))
        return child;
      pending.push_back(or_op_get_children(child));
    }
    return nullptr;
  }

  Node input; // kept alive while its children are visited
  std::vector<GSList *> pending;
  Node collected;
};

// What one expression_to_dnf call comes to: a result, or a tail call of or_op_to_dnf.
struct Step {
  Node result;
  Node disjunction;
};

// expression_to_dnf up to its first tail call of or_op_to_dnf; its own tail calls are a loop.
Step to_dnf_step(Node x)
{
  for (;;) {
    Expression *self = x.get();
    if (self == nullptr)
      return {};
    const bool is_or = IS_OR_OP(self);
    if (is_or && all_children(self, [](Expression *c) { return expression_is_conjunction(c); }))
      return {std::move(x), {}};
    if (!is_or && expression_is_conjunction(self))
      return {Node::take(single_disjunct(self)), {}};
    if (is_or && all_children(self, [](Expression *c) { return expression_is_literal(c); })) {
      Expression *result = or_op_new(nullptr);
      for (GSList *l = or_op_get_children(self); l != nullptr; l = l->next)
        or_op_add_take(result, and_op_new_take(ref(static_cast<Expression *>(l->data)), nullptr));
      return {Node::take(result), {}};
    }
    if (expression_is_literal(self))
      return {Node::take(single_literal(self)), {}};
    if (IS_NOT_OP(self)) {
      x = Node::take(expression_negate(not_op_get_child(self)));
      continue;
    }
    if (IS_AND_OP(self)) {
      Node distributed = Node::take(and_op_distribute(self));
      if (IS_OR_OP(distributed.get()))
        return {{}, std::move(distributed)};
      Node pushed = Node::take(and_op_new(nullptr));
      for (GSList *l = and_op_get_children(distributed.get()); l != nullptr; l = l->next) {
        auto *child = static_cast<Expression *>(l->data);
        if (IS_NOT_OP(child)) {
          Expression *negated = expression_negate(not_op_get_child(child));
          if (negated != nullptr)
            and_op_add_take(pushed.get(), negated);
        } else {
          and_op_add(pushed.get(), child);
        }
      }
      distributed.reset();
      x = Node::take(and_op_flatten(pushed.get()));
      continue;
    }
    if (is_or)
      return {{}, std::move(x)};
    return {};
  }
}

// Runs expression_to_dnf (or, with as_disjunction, or_op_to_dnf) of x to the end.
Expression *run_to_dnf(Node x, bool as_disjunction)
{
  std::vector<OrFrame> frames;
  Step step;
  if (as_disjunction)
    step.disjunction = std::move(x);
  else
    step = to_dnf_step(std::move(x));
  for (;;) {
    if (step.disjunction) {
      frames.emplace_back(std::move(step.disjunction));
    } else if (frames.empty()) {
      return step.result.release();
    } else if (step.result) {
      or_op_add_take(frames.back().collected.get(), step.result.release());
    }
    // Go on with the innermost or_op_to_dnf until it needs another expression_to_dnf.
    for (;;) {
      OrFrame &frame = frames.back();
      Expression *child = frame.next_child();
      if (child == nullptr) {
        // Everything collected is a conjunction or a normal form: flattened, it is a normal
        // form, which expression_to_dnf returns as it is.
        step = {Node::take(or_op_flatten(frame.collected.get())), {}};
        frames.pop_back();
        break;
      }
      if (IS_AND_OP(child)) {
        step = to_dnf_step(Node::take(and_op_distribute(child)));
        break;
      }
      if (expression_is_literal(child)) {
        or_op_add_take(frame.collected.get(), and_op_new_take(ref(child), nullptr));
        continue;
      }
      step = to_dnf_step(Node::borrow(child));
      break;
    }
  }
}

} // namespace

Expression *or_op_to_dnf(Expression *self)
{
  g_return_val_if_fail(IS_OR_OP(self), nullptr);
  return run_to_dnf(Node::borrow(self), true);
}

Expression *expression_to_dnf(Expression *self)
{
  if (self == nullptr)
    return nullptr;
  return run_to_dnf(Node::borrow(self), false);
}

Expression *expression_normalize(Expression *self)
{
  g_return_val_if_fail(IS_EXPRESSION(self), nullptr);
  Node dnf = Node::take(expression_to_dnf(self));
  if (!dnf)
    return false_const_new();
  Node result = Node::take(or_op_new(nullptr));
  for (GSList *l = or_op_get_children(dnf.get()); l != nullptr; l = l->next) {
    auto *disjunct = static_cast<Expression *>(l->data);
    Node term = Node::take(and_op_new(nullptr));
    bool is_false = false;
    for (GSList *t = and_op_get_children(disjunct); t != nullptr; t = t->next) {
      auto *test = static_cast<Expression *>(t->data);
      if (IS_FALSE_CONST(test)) {
        is_false = true;
        break;
      }
      if (!IS_TRUE_CONST(test))
        and_op_add(term.get(), test);
    }
    if (is_false)
      continue;
    if (and_op_get_children(term.get()) == nullptr)
      return true_const_new();
    or_op_add_take(result.get(), term.release());
  }
  if (or_op_get_children(result.get()) == nullptr)
    return false_const_new();
  return result.release();
}
