// The normal form computed without the intermediate trees of the rewriting.
//
// expression_to_dnf rewrites step by step: distribute one conjunct, flatten, push negations
// down, and again. Done with nodes, every step copies child lists and creates nodes that the
// next step releases, which makes long results cost more than their size. The run below takes
// the same steps in the same order on light terms of its own (one allocation arena per run):
// disjuncts share their common tails, the conjunction being rewritten is a linked list that
// knows where its first disjunction is, and negation builds a term only when the rewriting
// looks at it. The disjuncts come out in the order of the rewriting, each as the sequence of
// its literals, and nodes are built only for what a caller asks for: the tree of
// expression_to_dnf or of expression_normalize, with the same nodes shared, or no tree at all.
#ifndef WSE_EXPRESSION_NORMAL_FORM_H
#define WSE_EXPRESSION_NORMAL_FORM_H

#include "expression/normalize.h"

#include <cstddef>

namespace wse {

// A literal of a normal form: a test or constant of the argument, or its complement (a node
// that only negation would have created).
struct NormalLiteral {
  Expression *node;
  bool negated;
};

// Walks the alternatives of a normalized result; see normal_form_normalize_conjunction.
class NormalFormVisitor {
public:
  virtual void begin_alternative() = 0;
  // An EqualOp or NotEqualOp test (node), or its complement.
  virtual void test(const NormalLiteral &literal) = 0;

protected:
  ~NormalFormVisitor() = default;
};

enum class NormalKind { False, True, Alternatives };

// How the normal form reads a node: a test or constant, a connective, a negation, or a bare
// Expression, which is none of them.
enum class NodeShape : unsigned char { Literal, And, Or, Not, Bare };

// Tells node shapes apart. The classes the library makes are compared by exact type, which is
// cheap; anything else (a class derived from them) goes through the type system's checks.
class NodeShapes {
public:
  NodeShapes();

  NodeShape of(Expression *node) const
  {
    const GType type = G_TYPE_FROM_INSTANCE(node);
    if (type == equal || type == not_equal || type == true_const || type == false_const)
      return NodeShape::Literal;
    if (type == and_op)
      return NodeShape::And;
    if (type == or_op)
      return NodeShape::Or;
    if (type == not_op)
      return NodeShape::Not;
    return of_derived(node);
  }

  const GType equal, not_equal, true_const, false_const, and_op, or_op, not_op;

private:
  static NodeShape of_derived(Expression *node);
};

// expression_to_dnf, or_op_to_dnf and expression_normalize (see normalize.h).
Expression *normal_form_to_dnf(Expression *self);
Expression *normal_form_or_to_dnf(Expression *self);
Expression *normal_form_normalize(Expression *self);

// What expression_normalize gives for a new AndOp with the trees as its children in order,
// without building it: FalseConst, TrueConst, or an OrOp of alternatives, whose tests (and
// complements) the visitor, when given, gets in order. The trees are borrowed.
NormalKind normal_form_normalize_conjunction(Expression *const *trees, std::size_t count,
                                             NormalFormVisitor *visitor);

// expression_dnf_size of a new AndOp with the trees as its children.
ExpressionDnfSize normal_form_conjunction_size(Expression *const *trees, std::size_t count,
                                               guint64 max_disjuncts, guint64 max_tests);

} // namespace wse

#endif
