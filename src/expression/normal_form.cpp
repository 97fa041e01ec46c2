#include "expression/normal_form.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace wse {
namespace {

static_assert(offsetof(AndOp, children) == offsetof(OrOp, children),
              "conjunctions and disjunctions share one layout");

// --- Memory of one run ----------------------------------------------------------------------

// Everything a run makes lives until the run ends; ordinary filters fit the inline block, so
// they allocate nothing.
class Arena {
public:
  Arena() = default;
  Arena(const Arena &) = delete;
  Arena &operator=(const Arena &) = delete;
  ~Arena()
  {
    while (chunks_ != nullptr) {
      Chunk *next = chunks_->next;
      std::free(chunks_);
      chunks_ = next;
    }
  }

  template <typename T> T *make()
  {
    static_assert(std::is_trivially_destructible<T>::value, "the arena runs no destructors");
    return new (allocate(sizeof(T))) T();
  }

  template <typename T> T *array(std::size_t count)
  {
    static_assert(std::is_trivially_destructible<T>::value, "the arena runs no destructors");
    return static_cast<T *>(allocate(sizeof(T) * (count > 0 ? count : 1)));
  }

private:
  struct Chunk {
    Chunk *next;
  };
  static constexpr std::size_t kAlign = alignof(std::max_align_t);

  void *allocate(std::size_t size)
  {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < size)
      grow(size);
    void *block = next_;
    next_ += size;
    return block;
  }

  void grow(std::size_t size)
  {
    chunk_size_ = chunk_size_ * 2 > size + kAlign ? chunk_size_ * 2 : size + kAlign;
    auto *chunk = static_cast<Chunk *>(std::malloc(chunk_size_));
    if (chunk == nullptr)
      g_error("normal form: out of memory");
    chunk->next = chunks_;
    chunks_ = chunk;
    next_ = reinterpret_cast<unsigned char *>(chunk) + kAlign;
    end_ = reinterpret_cast<unsigned char *>(chunk) + chunk_size_;
  }

  alignas(kAlign) unsigned char inline_[3072];
  unsigned char *next_ = inline_;
  unsigned char *end_ = inline_ + sizeof inline_;
  Chunk *chunks_ = nullptr;
  std::size_t chunk_size_ = sizeof inline_;
};

// --- Terms ----------------------------------------------------------------------------------

using Kind = NodeShape;

// Input: a node of the argument. Negated: the complement of a node of the argument, which
// negation would create. Made: a conjunction or disjunction the rewriting creates.
enum class Source : unsigned char { Input, Negated, Made };

struct Seq;

// One node of the rewriting. Negation is applied to nodes of the argument only (it never
// creates a NotOp, so what it meets below a NotOp is the argument's), and a Negated term
// builds its children once, when first asked: that is negation's result, shared wherever the
// rewriting puts it.
enum class Constant : unsigned char { None, True, False };

struct Term {
  Kind kind;
  Source source;
  Constant constant; // Literal: what the term itself is, negation taken into account
  Expression *node;  // Input: the node itself; Negated: the node it complements
  Seq *children;     // And, Or: on first use (Made: at creation)
  Seq *flat;         // And: children with nested conjunctions spliced in, on first use
  Seq *single;       // the sequence of this term alone, on first use
  Expression *made;  // the node in a result, built on first use; one reference of the run's
  Term *made_next;   // terms with a built node, to release them with the run
};

// An immutable sequence of terms: a leaf array or the concatenation of two non-empty
// sequences, with the number of terms of each kind but literals.
struct Seq {
  unsigned length;
  unsigned ors, nots, ands, bares;
  Seq *left;
  Seq *right;
  Term *const *items;

  bool conjunction() const { return ors == 0 && nots == 0 && ands == 0 && bares == 0; }
};

void count_term(Seq &seq, const Term *term, int delta)
{
  switch (term->kind) {
  case Kind::Or:
    seq.ors += delta;
    break;
  case Kind::Not:
    seq.nots += delta;
    break;
  case Kind::And:
    seq.ands += delta;
    break;
  case Kind::Bare:
    seq.bares += delta;
    break;
  case Kind::Literal:
    break;
  }
}

// Walks a sequence in order; its pending right halves live in the arena.
struct Pending {
  Seq *seq;
  Pending *next;
};

struct Cursor {
  Seq *leaf = nullptr;
  unsigned index = 0;
  Pending *pending = nullptr;
};

// The conjunction being rewritten: the terms in order, and its disjunctions in order.
struct Cell {
  Term *term;
  Cell *prev;
  Cell *next;
  Cell *or_next;
};

struct WorkList {
  Cell *head = nullptr;
  Cell *tail = nullptr;
  Cell *or_head = nullptr;
  Cell *or_tail = nullptr;
  Seq counts = {};

  bool empty() const { return head == nullptr; }
};

// One or_op_to_dnf in progress: the children still to visit. The next one is looked at in
// advance, so that a finished frame is gone before its last child is rewritten.
struct Frame {
  Cursor cursor;
  Term *ahead;
  Frame *below;
};

// A disjunct of the result: a conjunction term (or a sequence of literals that a new AndOp
// would hold), or a new AndOp around one literal.
struct Disjunct {
  Seq *literals;
  Term *term;    // the conjunction node itself, when the rewriting returns an existing one
  Term *wrapped; // the only literal, when the rewriting puts a literal in an AndOp of its own
  Disjunct *next;
};

// --- The run --------------------------------------------------------------------------------

class Run {
public:
  Run() = default;
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;
  ~Run()
  {
    for (Term *t = made_; t != nullptr; t = t->made_next)
      g_object_unref(t->made);
  }

  // expression_to_dnf(tree); false when the result is absent.
  bool tree(Expression *tree)
  {
    Term *x = input(tree);
    while (x != nullptr && x->kind == Kind::Not)
      x = negate(not_op_get_child(x->node));
    if (x == nullptr || x->kind == Kind::Bare)
      return false;
    // A disjunction of conjunctions is its own normal form: the result is that node.
    if (x->kind == Kind::Or && all_conjunctions(children(x)))
      top_ = x;
    rewrite(x);
    drain();
    return true;
  }

  // or_op_to_dnf(disjunction).
  void disjunction(Expression *disjunction)
  {
    push_frame(children(input(disjunction)));
    drain();
  }

  // expression_to_dnf of a new AndOp over the trees.
  void conjunction(Expression *const *trees, std::size_t count)
  {
    Term **items = arena_.array<Term *>(count);
    for (std::size_t i = 0; i < count; ++i)
      items[i] = input(trees[i]);
    Seq *seq = leaf(items, static_cast<unsigned>(count));
    if (seq->conjunction()) {
      emit(seq, nullptr);
    } else {
      WorkList list = work_list(seq);
      rewrite_conjunction(list);
    }
    drain();
  }

  Expression *dnf_tree();
  Expression *normalized_tree();
  NormalKind normalized(NormalFormVisitor *visitor);

private:
  enum class Reading { False, True, Tests };
  Reading read(Disjunct *d);

  // --- Terms of the argument and of negation ---

  Kind kind_of(Expression *node) const { return shapes_.of(node); }

  Term *term(Kind kind, Source source, Expression *node)
  {
    Term *t = arena_.make<Term>();
    t->kind = kind;
    t->source = source;
    t->node = node;
    return t;
  }

  Constant constant_of(Expression *node) const
  {
    const GType type = G_TYPE_FROM_INSTANCE(node);
    const bool test = type == shapes_.equal || type == shapes_.not_equal;
    if (type == shapes_.true_const || (!test && IS_TRUE_CONST(node)))
      return Constant::True;
    if (type == shapes_.false_const || (!test && IS_FALSE_CONST(node)))
      return Constant::False;
    return Constant::None;
  }

  Term *input(Expression *node)
  {
    Term *t = term(kind_of(node), Source::Input, node);
    if (t->kind == Kind::Literal)
      t->constant = constant_of(node);
    return t;
  }

  // expression_negate of a node of the argument: absent for a node of no kind, the child for
  // a NotOp, a new term otherwise.
  Term *negate(Expression *node)
  {
    if (node == nullptr)
      return nullptr;
    switch (kind_of(node)) {
    case Kind::Literal: {
      Term *t = term(Kind::Literal, Source::Negated, node);
      const Constant own = constant_of(node);
      t->constant = own == Constant::True    ? Constant::False
                    : own == Constant::False ? Constant::True
                                             : Constant::None;
      return t;
    }
    case Kind::And:
      return term(Kind::Or, Source::Negated, node);
    case Kind::Or:
      return term(Kind::And, Source::Negated, node);
    case Kind::Not:
      return input(not_op_get_child(node));
    case Kind::Bare:
      break;
    }
    return nullptr;
  }

  Term *made_connective(Kind kind, Seq *children)
  {
    Term *t = term(kind, Source::Made, nullptr);
    t->children = children;
    if (kind == Kind::And)
      t->flat = children; // made conjunctions are flattened when made
    return t;
  }

  // --- Sequences ---

  Seq *leaf(Term *const *items, unsigned length)
  {
    Seq *seq = arena_.make<Seq>();
    seq->length = length;
    seq->items = items;
    for (unsigned i = 0; i < length; ++i)
      count_term(*seq, items[i], 1);
    return seq;
  }

  Seq *concat(Seq *left, Seq *right)
  {
    if (left->length == 0)
      return right;
    if (right->length == 0)
      return left;
    Seq *seq = arena_.make<Seq>();
    seq->length = left->length + right->length;
    seq->ors = left->ors + right->ors;
    seq->nots = left->nots + right->nots;
    seq->ands = left->ands + right->ands;
    seq->bares = left->bares + right->bares;
    seq->left = left;
    seq->right = right;
    return seq;
  }

  Seq *single(Term *t)
  {
    if (t->single == nullptr) {
      Term **items = arena_.array<Term *>(1);
      items[0] = t;
      t->single = leaf(items, 1);
    }
    return t->single;
  }

  // The children of a conjunction or disjunction term, in order.
  Seq *children(Term *t)
  {
    if (t->children != nullptr)
      return t->children;
    // AndOp and OrOp share their layout; the term's kind says which one the node is (the
    // node a Negated term complements is of the other kind).
    GSList *list = reinterpret_cast<AndOp *>(t->node)->children;
    const unsigned length = g_slist_length(list);
    Term **items = arena_.array<Term *>(length);
    unsigned n = 0;
    for (GSList *l = list; l != nullptr; l = l->next) {
      auto *child = static_cast<Expression *>(l->data);
      // Negation leaves out children whose complement is absent.
      Term *c = t->source == Source::Input ? input(child) : negate(child);
      if (c != nullptr)
        items[n++] = c;
    }
    t->children = leaf(items, n);
    return t->children;
  }

  void descend(Cursor &cursor, Seq *seq)
  {
    while (seq->left != nullptr) {
      Pending *p = pending_free_;
      if (p != nullptr)
        pending_free_ = p->next;
      else
        p = arena_.make<Pending>();
      p->seq = seq->right;
      p->next = cursor.pending;
      cursor.pending = p;
      seq = seq->left;
    }
    cursor.leaf = seq;
    cursor.index = 0;
  }

  Cursor cursor(Seq *seq)
  {
    Cursor c;
    descend(c, seq);
    return c;
  }

  Term *next(Cursor &c)
  {
    for (;;) {
      if (c.leaf != nullptr && c.index < c.leaf->length)
        return c.leaf->items[c.index++];
      Pending *p = c.pending;
      if (p == nullptr)
        return nullptr;
      c.pending = p->next;
      p->next = pending_free_;
      pending_free_ = p;
      descend(c, p->seq);
    }
  }

  // and_op_flatten's children of a conjunction term, built once per term and without
  // recursion: chains of conjunctions are as deep as the text they came from.
  Seq *flat(Term *t)
  {
    if (t->flat != nullptr)
      return t->flat;
    Seq *own = children(t);
    if (own->ands == 0) {
      t->flat = own;
      return own;
    }
    collected_.clear();
    struct Level {
      Cursor cursor;
    };
    Level *levels = nullptr;
    std::size_t depth = 0, capacity = 0;
    auto push = [&](Seq *seq) {
      if (depth == capacity) {
        capacity = capacity == 0 ? 8 : capacity * 2;
        Level *grown = arena_.array<Level>(capacity);
        if (depth > 0)
          std::memcpy(static_cast<void *>(grown), levels, depth * sizeof(Level));
        levels = grown;
      }
      levels[depth++].cursor = cursor(seq);
    };
    push(own);
    while (depth > 0) {
      Term *c = next(levels[depth - 1].cursor);
      if (c == nullptr) {
        --depth;
      } else if (c->kind != Kind::And) {
        collected_.push(arena_, c);
      } else if (c->flat != nullptr) {
        for (Cursor f = cursor(c->flat); Term *x = next(f);)
          collected_.push(arena_, x);
      } else {
        push(children(c));
      }
    }
    t->flat = leaf(collected_.copy(arena_), collected_.size);
    return t->flat;
  }

  // What and_op_flatten splices in for a term: a conjunction's flattened children, anything
  // else itself.
  Seq *spliced(Term *t) { return t->kind == Kind::And ? flat(t) : single(t); }

  bool all_conjunctions(Seq *seq)
  {
    for (Cursor c = cursor(seq); Term *t = next(c);)
      if (t->kind != Kind::And || !children(t)->conjunction())
        return false;
    return true;
  }

  // --- The conjunction being rewritten ---

  Cell *cell(Term *t)
  {
    Cell *c = cell_free_;
    if (c != nullptr)
      cell_free_ = c->next;
    else
      c = arena_.make<Cell>();
    c->term = t;
    c->prev = c->next = c->or_next = nullptr;
    return c;
  }

  void append(WorkList &list, Term *t)
  {
    Cell *c = cell(t);
    c->prev = list.tail;
    if (list.tail != nullptr)
      list.tail->next = c;
    else
      list.head = c;
    list.tail = c;
    if (t->kind == Kind::Or) {
      if (list.or_tail != nullptr)
        list.or_tail->or_next = c;
      else
        list.or_head = c;
      list.or_tail = c;
    }
    ++list.counts.length;
    count_term(list.counts, t, 1);
  }

  // Unlinks a cell; a disjunction is only ever removed as the first one of the list.
  Term *remove(WorkList &list, Cell *c)
  {
    (c->prev != nullptr ? c->prev->next : list.head) = c->next;
    (c->next != nullptr ? c->next->prev : list.tail) = c->prev;
    if (c->term->kind == Kind::Or) {
      list.or_head = c->or_next;
      if (list.or_head == nullptr)
        list.or_tail = nullptr;
    }
    --list.counts.length;
    count_term(list.counts, c->term, -1);
    Term *t = c->term;
    c->next = cell_free_;
    cell_free_ = c;
    return t;
  }

  WorkList work_list(Seq *seq)
  {
    WorkList list;
    for (Cursor c = cursor(seq); Term *t = next(c);)
      append(list, t);
    return list;
  }

  void clear(WorkList &list)
  {
    while (list.head != nullptr)
      remove(list, list.head);
  }

  Seq *sequence(const WorkList &list)
  {
    Term **items = arena_.array<Term *>(list.counts.length);
    unsigned n = 0;
    for (Cell *c = list.head; c != nullptr; c = c->next)
      items[n++] = c->term;
    return leaf(items, n);
  }

  // and_op_distribute in place. None: the list has no disjunction and stays as it is. Or: the
  // step gives a disjunction, stored in *result, and the list is used up. And: the list is now
  // the children of the new AndOp.
  enum class Step { None, Or, And };

  Step distribute(WorkList &list, Term **result)
  {
    if (list.or_head == nullptr)
      return Step::None;
    Term *disjunction = remove(list, list.or_head);
    if (list.empty()) {
      *result = disjunction;
      return Step::Or;
    }
    Term *first = remove(list, list.head);
    Seq *prefix = spliced(first);
    Seq *alternatives = children(disjunction);
    Term **items = arena_.array<Term *>(alternatives->length);
    unsigned n = 0;
    for (Cursor c = cursor(alternatives); Term *d = next(c);)
      items[n++] = made_connective(Kind::And, concat(prefix, spliced(d)));
    Term *distributed = made_connective(Kind::Or, leaf(items, n));
    if (list.empty()) {
      *result = distributed;
      return Step::Or;
    }
    append(list, distributed);
    return Step::And;
  }

  // Negations of the NotOp children pushed down, then nested conjunctions spliced in, as
  // expression_to_dnf does before it goes on with a conjunction. False when there is nothing
  // to do.
  bool push_negations(WorkList &list)
  {
    if (list.counts.nots == 0 && list.counts.ands == 0)
      return false;
    WorkList pushed;
    for (Cell *c = list.head; c != nullptr; c = c->next) {
      Term *t = c->term;
      if (t->kind == Kind::Not) {
        t = negate(not_op_get_child(t->node));
        if (t == nullptr)
          continue;
      }
      if (t->kind == Kind::And) {
        for (Cursor f = cursor(flat(t)); Term *x = next(f);)
          append(pushed, x);
      } else {
        append(pushed, t);
      }
    }
    clear(list);
    list = pushed;
    return true;
  }

  // --- The rewriting ---

  void emit(Seq *literals, Term *conjunction)
  {
    Disjunct *d = arena_.make<Disjunct>();
    d->literals = literals;
    d->term = conjunction;
    append_disjunct(d);
  }

  void emit_wrapped(Term *literal)
  {
    Disjunct *d = arena_.make<Disjunct>();
    d->literals = single(literal);
    d->wrapped = literal;
    append_disjunct(d);
  }

  void append_disjunct(Disjunct *d)
  {
    (last_ != nullptr ? last_->next : first_) = d;
    last_ = d;
  }

  void push_frame(Seq *children)
  {
    Frame *f = frame_free_;
    if (f != nullptr)
      frame_free_ = f->below;
    else
      f = arena_.make<Frame>();
    f->cursor = cursor(children);
    f->ahead = next(f->cursor);
    if (f->ahead == nullptr) {
      f->below = frame_free_;
      frame_free_ = f;
      return;
    }
    f->below = frames_;
    frames_ = f;
  }

  // The or_op_to_dnf calls in progress, innermost first, until all are done.
  void drain()
  {
    while (frames_ != nullptr) {
      Frame *f = frames_;
      Term *child = f->ahead;
      f->ahead = next(f->cursor);
      if (f->ahead == nullptr) {
        frames_ = f->below;
        f->below = frame_free_;
        frame_free_ = f;
      }
      rewrite_child(child);
    }
  }

  // expression_to_dnf of a term, up to where it hands on to or_op_to_dnf (a new frame).
  void rewrite(Term *x)
  {
    while (x != nullptr && x->kind == Kind::Not)
      x = negate(not_op_get_child(x->node));
    if (x == nullptr)
      return;
    switch (x->kind) {
    case Kind::Literal:
      emit_wrapped(x);
      return;
    case Kind::And: {
      Seq *own = children(x);
      if (own->conjunction()) {
        emit(own, x);
        return;
      }
      WorkList list = work_list(own);
      rewrite_conjunction(list);
      return;
    }
    case Kind::Or:
      // Its normal form is that of or_op_to_dnf, also when it is one already.
      push_frame(children(x));
      return;
    case Kind::Not:
    case Kind::Bare:
      return;
    }
  }

  // One child of or_op_to_dnf: a conjunction is distributed once before expression_to_dnf
  // takes it.
  void rewrite_child(Term *c)
  {
    if (c->kind == Kind::Literal) {
      emit_wrapped(c);
      return;
    }
    if (c->kind != Kind::And) {
      rewrite(c);
      return;
    }
    Seq *own = children(c);
    if (own->conjunction()) {
      emit(own, c);
      return;
    }
    WorkList list = work_list(own);
    Term *result = nullptr;
    switch (distribute(list, &result)) {
    case Step::None:
    case Step::And:
      rewrite_conjunction(list);
      return;
    case Step::Or:
      push_frame(children(result));
      return;
    }
  }

  // With one disjunction and otherwise literals, the steps distribute the literals into it one
  // at a time in list order, each in front of what the ones before it made: every alternative
  // comes out as the literals in reverse order followed by the alternative. Taken one at a time,
  // as many steps as literals, each leaving terms behind in the arena, and this is the shape
  // most rewriting of a conjunction of many entries ends in.
  void fold_literals(WorkList &list)
  {
    Term *disjunction = remove(list, list.or_head);
    const unsigned count = list.counts.length;
    Term **reversed = arena_.array<Term *>(count);
    unsigned i = count;
    for (Cell *c = list.head; c != nullptr; c = c->next)
      reversed[--i] = c->term;
    clear(list);
    Seq *prefix = leaf(reversed, count);
    Seq *alternatives = children(disjunction);
    Term **items = arena_.array<Term *>(alternatives->length);
    unsigned n = 0;
    for (Cursor c = cursor(alternatives); Term *d = next(c);)
      items[n++] = made_connective(Kind::And, concat(prefix, spliced(d)));
    push_frame(leaf(items, n));
  }

  // expression_to_dnf of an AndOp with the list's terms, which is not a conjunction.
  void rewrite_conjunction(WorkList &list)
  {
    for (;;) {
      if (list.counts.conjunction()) {
        emit(sequence(list), nullptr);
        clear(list);
        return;
      }
      const Seq &counts = list.counts;
      if (counts.ors == 1 && counts.nots == 0 && counts.ands == 0 && counts.bares == 0 &&
          counts.length > 1) {
        fold_literals(list);
        return;
      }
      Term *result = nullptr;
      const Step step = distribute(list, &result);
      if (step == Step::Or) {
        push_frame(children(result));
        return;
      }
      // Left with nodes of no kind only, the rewriting would go round for ever.
      if (!push_negations(list) && step == Step::None) {
        clear(list);
        return;
      }
    }
  }

  // --- Results ---

  // The node of a term in a result: the argument's own, or one built once for the run.
  Expression *node_of(Term *t)
  {
    if (t->source == Source::Input)
      return t->node;
    if (t->made != nullptr)
      return t->made;
    Expression *made = nullptr;
    if (t->kind == Kind::Literal) {
      made = expression_negate(t->node);
    } else {
      made = t->kind == Kind::And ? and_op_new(nullptr) : or_op_new(nullptr);
      for (Cursor c = cursor(children(t)); Term *child = next(c);) {
        Expression *n = node_of(child);
        t->kind == Kind::And ? and_op_add(made, n) : or_op_add(made, n);
      }
    }
    t->made = made;
    t->made_next = made_;
    made_ = t;
    return made;
  }

  Arena arena_;
  const NodeShapes shapes_;

  // A growing scratch array in the arena.
  struct Scratch {
    Term **items = nullptr;
    unsigned size = 0;
    unsigned capacity = 0;
    void clear() { size = 0; }
    void push(Arena &arena, Term *t)
    {
      if (size == capacity) {
        capacity = capacity == 0 ? 16 : capacity * 2;
        Term **grown = arena.array<Term *>(capacity);
        if (size > 0)
          std::memcpy(grown, items, size * sizeof(Term *));
        items = grown;
      }
      items[size++] = t;
    }
    Term **copy(Arena &arena) const
    {
      Term **out = arena.array<Term *>(size);
      if (size > 0)
        std::memcpy(out, items, size * sizeof(Term *));
      return out;
    }
  };
  Scratch collected_;

  Pending *pending_free_ = nullptr;
  Cell *cell_free_ = nullptr;
  Frame *frames_ = nullptr;
  Frame *frame_free_ = nullptr;
  Disjunct *first_ = nullptr;
  Disjunct *last_ = nullptr;
  Term *top_ = nullptr;
  Term *made_ = nullptr;
};

Expression *Run::dnf_tree()
{
  if (top_ != nullptr)
    return static_cast<Expression *>(g_object_ref(node_of(top_)));
  Expression *result = or_op_new(nullptr);
  for (Disjunct *d = first_; d != nullptr; d = d->next) {
    if (d->wrapped != nullptr) {
      or_op_add_take(
          result,
          and_op_new_take(static_cast<Expression *>(g_object_ref(node_of(d->wrapped))), nullptr));
    } else if (d->term != nullptr) {
      or_op_add(result, node_of(d->term));
    } else {
      Expression *conjunction = and_op_new(nullptr);
      for (Cursor c = cursor(d->literals); Term *t = next(c);)
        and_op_add(conjunction, node_of(t));
      or_op_add_take(result, conjunction);
    }
  }
  return result;
}

// expression_normalize's reading of one disjunct: a FalseConst drops it, TrueConsts drop
// themselves, and a disjunct left without tests makes the whole result true.
Run::Reading Run::read(Disjunct *d)
{
  bool has_test = false;
  for (Cursor c = cursor(d->literals); Term *t = next(c);) {
    if (t->constant == Constant::False)
      return Reading::False;
    if (t->constant != Constant::True)
      has_test = true;
  }
  return has_test ? Reading::Tests : Reading::True;
}

NormalKind Run::normalized(NormalFormVisitor *visitor)
{
  bool any = false;
  for (Disjunct *d = first_; d != nullptr; d = d->next) {
    const Reading reading = read(d);
    if (reading == Reading::True)
      return NormalKind::True;
    any = any || reading == Reading::Tests;
  }
  if (!any)
    return NormalKind::False;
  if (visitor != nullptr) {
    for (Disjunct *d = first_; d != nullptr; d = d->next) {
      if (read(d) != Reading::Tests)
        continue;
      visitor->begin_alternative();
      for (Cursor c = cursor(d->literals); Term *t = next(c);)
        if (t->constant != Constant::True)
          visitor->test({t->node, t->source == Source::Negated});
    }
  }
  return NormalKind::Alternatives;
}

// The tree of normalized(): new conjunctions around the tests of the normal form.
Expression *Run::normalized_tree()
{
  const NormalKind kind = normalized(nullptr);
  if (kind == NormalKind::True)
    return true_const_new();
  if (kind == NormalKind::False)
    return false_const_new();
  Expression *result = or_op_new(nullptr);
  for (Disjunct *d = first_; d != nullptr; d = d->next) {
    if (read(d) != Reading::Tests)
      continue;
    Expression *term = and_op_new(nullptr);
    for (Cursor c = cursor(d->literals); Term *t = next(c);)
      if (t->constant != Constant::True)
        and_op_add(term, node_of(t));
    or_op_add_take(result, term);
  }
  return result;
}

} // namespace

Expression *normal_form_to_dnf(Expression *self)
{
  Run run;
  if (!run.tree(self))
    return nullptr;
  return run.dnf_tree();
}

Expression *normal_form_or_to_dnf(Expression *self)
{
  Run run;
  run.disjunction(self);
  return run.dnf_tree();
}

Expression *normal_form_normalize(Expression *self)
{
  Run run;
  if (!run.tree(self))
    return false_const_new();
  return run.normalized_tree();
}

NormalKind normal_form_normalize_conjunction(Expression *const *trees, std::size_t count,
                                             NormalFormVisitor *visitor)
{
  Run run;
  run.conjunction(trees, count);
  return run.normalized(visitor);
}

NodeShapes::NodeShapes()
    : equal(equal_op_get_type()), not_equal(not_equal_op_get_type()),
      true_const(true_const_get_type()), false_const(false_const_get_type()),
      and_op(and_op_get_type()), or_op(or_op_get_type()), not_op(not_op_get_type())
{
}

NodeShape NodeShapes::of_derived(Expression *node)
{
  if (expression_is_literal(node))
    return NodeShape::Literal;
  if (IS_AND_OP(node))
    return NodeShape::And;
  if (IS_OR_OP(node))
    return NodeShape::Or;
  if (IS_NOT_OP(node))
    return NodeShape::Not;
  return NodeShape::Bare;
}

} // namespace wse
