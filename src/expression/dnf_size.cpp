// SPDX-License-Identifier: MIT
// How this fits into the normal-form engine: docs/internals.md.
#include "expression/dnf_size.h"

#include "expression/node_shapes.h"
#include "util/inline_arena.h"

#include <memory_resource>
#include <vector>

namespace wse {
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

  // Post-order over an explicit stack: content trees are as deep as their texts allow.
  PolarSize count(Expression *root)
  {
    Stack &stack = stack_;
    stack.clear();
    PolarSize size;
    bool known = enter(root, stack, size);
    for (;;) {
      if (!known) {
        // enter() pushed a connective with its first child still to count.
        Frame &top = stack.back();
        known = enter(static_cast<Expression *>(top.next->data), stack, size);
        continue;
      }
      if (stack.empty())
        return size;
      Frame &top = stack.back();
      if (top.kind == Frame::Kind::Not) {
        size = {size.negative, size.positive};
        stack.pop_back();
        continue;
      }
      add(top, size);
      top.next = top.next->next;
      if (top.next != nullptr) {
        known = false;
        continue;
      }
      size = top.kind == Frame::Kind::And ? PolarSize{top.product, top.sum}
                                          : PolarSize{top.sum, top.product};
      stack.pop_back();
    }
  }

  ExpressionDnfSize conjunction(Expression *const *trees, std::size_t count_of_trees)
  {
    Frame all = {Frame::Kind::And, nullptr, {1, 0}, {0, 0}};
    for (std::size_t i = 0; i < count_of_trees; ++i)
      add(all, count(trees[i]));
    return all.product;
  }

private:
  // A connective being counted: a conjunction multiplies its children's disjuncts, a
  // disjunction adds them, and negation swaps the two.
  struct Frame {
    enum class Kind { And, Or, Not } kind;
    GSList *next; // the child being counted
    ExpressionDnfSize product;
    ExpressionDnfSize sum;
  };

  using Stack = std::pmr::vector<Frame>;

  using Kind = wse::NodeShape;

  // The size of a node without children, or false after pushing the frame of a node whose
  // children come first.
  bool enter(Expression *node, Stack &stack, PolarSize &size)
  {
    for (;;) {
      const Kind kind = shapes_.of(node);
      if (kind == Kind::Literal) {
        size = {{1, 1}, {1, 1}};
        return true;
      }
      if (kind == Kind::Not) {
        stack.push_back({Frame::Kind::Not, nullptr, {}, {}});
        node = NOT_OP(node)->child;
        continue;
      }
      if (kind == Kind::And || kind == Kind::Or) {
        const bool is_and = kind == Kind::And;
        GSList *first = is_and ? AND_OP(node)->children : OR_OP(node)->children;
        if (first == nullptr) {
          // No child: the product is one empty disjunct, the sum none.
          size = is_and ? PolarSize{{1, 0}, {0, 0}} : PolarSize{{0, 0}, {1, 0}};
          return true;
        }
        stack.push_back({is_and ? Frame::Kind::And : Frame::Kind::Or, first, {1, 0}, {0, 0}});
        return false;
      }
      size = {{0, 0}, {0, 0}};
      return true;
    }
  }

  void add(Frame &frame, const PolarSize &child)
  {
    const bool is_and = frame.kind == Frame::Kind::And;
    const ExpressionDnfSize &multiplied = is_and ? child.positive : child.negative;
    const ExpressionDnfSize &added = is_and ? child.negative : child.positive;
    // Every test of the product so far meets every disjunct of the child, and back.
    frame.product.tests =
        add(mul(frame.product.tests, multiplied.disjuncts, max_tests_),
            mul(multiplied.tests, frame.product.disjuncts, max_tests_), max_tests_);
    frame.product.disjuncts = mul(frame.product.disjuncts, multiplied.disjuncts, max_disjuncts_);
    frame.sum.disjuncts = add(frame.sum.disjuncts, added.disjuncts, max_disjuncts_);
    frame.sum.tests = add(frame.sum.tests, added.tests, max_tests_);
  }

  static guint64 add(guint64 a, guint64 b, guint64 cap) { return MIN(a + b, cap); }
  static guint64 mul(guint64 a, guint64 b, guint64 cap)
  {
    if (a == 0 || b == 0)
      return 0;
    return a > cap / b ? cap : MIN(a * b, cap);
  }

  guint64 max_disjuncts_;
  guint64 max_tests_;
  const wse::NodeShapes shapes_;
  // One stack for all the trees counted, in an inline block where the frames of ordinary
  // filters fit: the count runs before every conversion, and a heap stack per tree cost it an
  // allocation each.
  InlineArena<512> memory_;
  Stack stack_{memory_.resource()};
};

} // namespace

ExpressionDnfSize expression_dnf_size(Expression *self, guint64 max_disjuncts, guint64 max_tests)
{
  g_return_val_if_fail(IS_EXPRESSION(self), (ExpressionDnfSize{0, 0}));
  return SizeCounter(max_disjuncts, max_tests).count(self).positive;
}

ExpressionDnfSize normal_form_conjunction_size(Expression *const *trees, std::size_t count,
                                               guint64 max_disjuncts, guint64 max_tests)
{
  return SizeCounter(max_disjuncts, max_tests).conjunction(trees, count);
}

} // namespace wse
