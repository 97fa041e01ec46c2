// SPDX-License-Identifier: MIT
#include "expression/expression.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

namespace wse {

namespace {

// A name that another library of the process has registered already is left alone: GLib would
// warn, and the once-guard of G_DEFINE_TYPE would then keep every later caller waiting. The
// type is 0 instead, and so are the types below it.
GType node_type_register(GType parent, const char *name, std::size_t class_size,
                         GClassInitFunc class_init, std::size_t instance_size,
                         GInstanceInitFunc instance_init)
{
  if (parent == 0 || g_type_from_name(name) != 0)
    return 0;
  // The name comes from #TypeName, a literal that lives as long as the program, so it can be
  // interned without a copy.
  return g_type_register_static_simple(
      parent, g_intern_static_string(name), static_cast<guint>(class_size), class_init,
      static_cast<guint>(instance_size), instance_init, static_cast<GTypeFlags>(0));
}

} // namespace

// What G_DEFINE_TYPE defines (<type>_parent_class, <type>_get_type), registered on first use
// by whichever thread asks first, and 0 for ever when the name is taken.
#define WSE_DEFINE_NODE_TYPE(TypeName, type_name, parent_type)                                     \
  static void type_name##_init(TypeName *self);                                                    \
  static void type_name##_class_init(TypeName##Class *klass);                                      \
  static gpointer type_name##_parent_class = nullptr;                                              \
  static void type_name##_class_intern_init(gpointer klass, gpointer)                              \
  {                                                                                                \
    type_name##_parent_class = g_type_class_peek_parent(klass);                                    \
    type_name##_class_init(static_cast<TypeName##Class *>(klass));                                 \
  }                                                                                                \
  static void type_name##_instance_init(GTypeInstance *instance, gpointer)                         \
  {                                                                                                \
    type_name##_init(reinterpret_cast<TypeName *>(instance));                                      \
  }                                                                                                \
  GType type_name##_get_type(void)                                                                 \
  {                                                                                                \
    static const GType type = node_type_register(parent_type, #TypeName, sizeof(TypeName##Class),  \
                                                 type_name##_class_intern_init, sizeof(TypeName),  \
                                                 type_name##_instance_init);                       \
    return type;                                                                                   \
  }

// The definitions further down take FalseConst or ExpressionClass where the macro writes
// FalseConstType or FalseConstTypeClass. These names must therefore denote the same types:
// otherwise the definitions would be separate overloads and the functions declared here would stay
// undefined.
WSE_DEFINE_NODE_TYPE(ExpressionType, expression, G_TYPE_OBJECT)
WSE_DEFINE_NODE_TYPE(FalseConstType, false_const, EXPRESSION_TYPE_EXPRESSION)
WSE_DEFINE_NODE_TYPE(TrueConstType, true_const, EXPRESSION_TYPE_EXPRESSION)
WSE_DEFINE_NODE_TYPE(EqualOpType, equal_op, EXPRESSION_TYPE_EXPRESSION)
WSE_DEFINE_NODE_TYPE(NotEqualOpType, not_equal_op, EXPRESSION_TYPE_EXPRESSION)
WSE_DEFINE_NODE_TYPE(AndOpType, and_op, EXPRESSION_TYPE_EXPRESSION)
WSE_DEFINE_NODE_TYPE(OrOpType, or_op, EXPRESSION_TYPE_EXPRESSION)
WSE_DEFINE_NODE_TYPE(NotOpType, not_op, EXPRESSION_TYPE_EXPRESSION)

const char *expression_types_unregistered(void)
{
  // The base stands first because its failure makes the derived types 0 as well. The name returned
  // is then the cause and not one of its consequences.
  const struct {
    GType (*get_type)(void);
    const char *name;
  } types[] = {{expression_get_type, "ExpressionType"},
               {false_const_get_type, "FalseConstType"},
               {true_const_get_type, "TrueConstType"},
               {equal_op_get_type, "EqualOpType"},
               {not_equal_op_get_type, "NotEqualOpType"},
               {and_op_get_type, "AndOpType"},
               {or_op_get_type, "OrOpType"},
               {not_op_get_type, "NotOpType"}};
  for (const auto &type : types) {
    // Asking for a type registers it if that has not happened yet, so this check also performs the
    // registration.
    if (type.get_type() == 0)
      return type.name;
  }
  return nullptr;
}

namespace {

// Live nodes of every class, for leak checks: GObject's own instance counts exist only in
// debug builds of GLib.
gint live_count = 0;

// NULL goes out without quotes, which keeps an absent field apart from one whose text is "NULL".
void print_field(FILE *stream, const char *field)
{
  if (field != nullptr)
    fprintf(stream, "'%s'", field);
  else
    fputs("NULL", stream);
}

// The operator is written twice, before the value and before the name space: key "a", value "b"
// and no name space print as 'a' == 'b' == NULL.
void print_test(FILE *stream, const char *op, const char *key, const char *value,
                const char *name_space)
{
  print_field(stream, key);
  fprintf(stream, " %s ", op);
  print_field(stream, value);
  fprintf(stream, " %s ", op);
  print_field(stream, name_space);
}

// Recurses through expression_print, so nested connectives come out nested: a conjunction of the
// two constants prints as and('true', 'false'), and one without children as and().
void print_children(FILE *stream, const char *name, GSList *children)
{
  fprintf(stream, "%s(", name);
  for (GSList *l = children; l != nullptr; l = l->next) {
    if (l != children)
      fputs(", ", stream);
    expression_print(static_cast<Expression *>(l->data), stream);
  }
  fputc(')', stream);
}

// Expression: the base class; its print writes nothing.

void expression_real_print(Expression *, FILE *) {}

// The counterpart of expression_init. Subclasses that override finalize must chain up to here, or
// their nodes would stay in the live count.
void expression_finalize(GObject *object)
{
  g_atomic_int_add(&live_count, -1);
  G_OBJECT_CLASS(expression_parent_class)->finalize(object);
}

// Constants.

void false_const_print(Expression *, FILE *stream)
{
  fputs("'false'", stream);
}
void true_const_print(Expression *, FILE *stream)
{
  fputs("'true'", stream);
}

// Tests.

// The copies of a test's three fields share one block, which starts with the first present
// field: one allocation per test instead of three.
template <typename Test> void test_clear_fields(Test *self)
{
  // The fields are tried in the order in which test_new lays them out, so the first one present is
  // the address that g_malloc returned. With none present block is null, which g_free accepts.
  char *block = self->key != nullptr     ? self->key
                : self->value != nullptr ? self->value
                                         : self->name_space;
  self->key = self->value = self->name_space = nullptr;
  g_free(block);
}

// The strings hold no references to other objects, so they can wait for finalize, while the
// connectives drop their children in dispose.
void equal_op_finalize(GObject *object)
{
  test_clear_fields(EQUAL_OP(object));
  G_OBJECT_CLASS(equal_op_parent_class)->finalize(object);
}

void not_equal_op_finalize(GObject *object)
{
  test_clear_fields(NOT_EQUAL_OP(object));
  G_OBJECT_CLASS(not_equal_op_parent_class)->finalize(object);
}

void equal_op_print(Expression *self, FILE *stream)
{
  EqualOp *test = EQUAL_OP(self);
  print_test(stream, "==", test->key, test->value, test->name_space);
}

void not_equal_op_print(Expression *self, FILE *stream)
{
  NotEqualOp *test = NOT_EQUAL_OP(self);
  print_test(stream, "!=", test->key, test->value, test->name_space);
}

// Connectives. Dispose clears what it releases, so running it twice releases nothing twice.

// Releasing a tree releases its children from their parents' dispose, which would recurse as
// deep as the tree. Shallow trees, the usual ones, are released on the way down, a few levels
// of dispose deep at most; below that, the release that reaches the bound drains a queue, and
// releases reached from it only add their children to that queue. Either way each node's
// children are released in list order. Released directly, a tree at the depth bound would
// overflow a 128 KiB thread stack (release_stack in bench/nodes_bench.cpp measures a level);
// the small-stack tests at the bound fail without the queue.
constexpr int kDirectReleaseDepth = 24;
// Both variables are per thread, as each thread unwinds its own releases. The depth counts the
// direct releases now nested on this thread's stack; the queue pointer is set just while
// release_queued is draining.
thread_local int release_depth = 0;
thread_local std::deque<gpointer> *release_queue = nullptr;

// Publishing the queue is what stops the recursion: a dispose run by the unref below finds
// release_queue set, appends its children and returns. The loop ends once no released node has
// added more.
void release_queued(std::deque<gpointer> &queue)
{
  release_queue = &queue;
  while (!queue.empty()) {
    // The pointer is copied out and its entry removed before the unref, which may append to this
    // same queue.
    gpointer next = queue.front();
    queue.pop_front();
    g_object_unref(next);
  }
  // The deque is a local variable of the caller, so the pointer must be cleared before that caller
  // returns.
  release_queue = nullptr;
}

// Releases one reference on each child; the list is freed.
void release_all(GSList *references)
{
  // This test has to come before the depth test. During a drain release_depth still stands at the
  // bound, and falling through would start a second, nested drain for each deeper level.
  if (release_queue != nullptr) {
    for (GSList *l = references; l != nullptr; l = l->next)
      release_queue->push_back(l->data);
    g_slist_free(references);
    return;
  }
  // In a chain of negations released from outside, the outermost is disposed at depth 0 and the
  // one 24 levels below it at depth 24. That one starts a queue with its child, and what lies
  // deeper passes through the queue.
  if (release_depth < kDirectReleaseDepth) {
    ++release_depth;
    for (GSList *l = references; l != nullptr; l = l->next)
      g_object_unref(l->data);
    --release_depth;
    // The cells are freed after the walk, which still needs their next pointers. The list was
    // detached from its connective beforehand, so no dispose reached from the loop can change it.
    g_slist_free(references);
    return;
  }
  std::deque<gpointer> queue;
  for (GSList *l = references; l != nullptr; l = l->next)
    queue.push_back(l->data);
  // The queue now holds the pointers, so the cells can go before the drain begins.
  g_slist_free(references);
  release_queued(queue);
}

// The same three cases as release_all for a single reference, without needing a list cell for it.
// A negation has one child, so long chains of them come through here.
void release_one(gpointer reference)
{
  if (release_queue != nullptr) {
    release_queue->push_back(reference);
  } else if (release_depth < kDirectReleaseDepth) {
    ++release_depth;
    g_object_unref(reference);
    --release_depth;
  } else {
    std::deque<gpointer> queue = {reference};
    release_queued(queue);
  }
}

// Both fields must be reset together: connective_append takes a non-null last to mean that the
// list has a tail, and would otherwise write through a freed cell.
void children_clear(GSList **children, GSList **last)
{
  *last = nullptr;
  // The exchange empties the field before the first child is released, so code reached from that
  // release sees a connective without children.
  release_all(std::exchange(*children, nullptr));
}

void and_op_dispose(GObject *object)
{
  AndOp *op = AND_OP(object);
  children_clear(&op->children, &op->last);
  G_OBJECT_CLASS(and_op_parent_class)->dispose(object);
}

void or_op_dispose(GObject *object)
{
  OrOp *op = OR_OP(object);
  children_clear(&op->children, &op->last);
  G_OBJECT_CLASS(or_op_parent_class)->dispose(object);
}

// The child is taken out of the node before it is released. It is null when dispose has already
// run once, hence the test.
void not_op_dispose(GObject *object)
{
  Expression *child = std::exchange(NOT_OP(object)->child, nullptr);
  if (child != nullptr)
    release_one(child);
  G_OBJECT_CLASS(not_op_parent_class)->dispose(object);
}

void and_op_print(Expression *self, FILE *stream)
{
  print_children(stream, "and", AND_OP(self)->children);
}

void or_op_print(Expression *self, FILE *stream)
{
  print_children(stream, "or", OR_OP(self)->children);
}

void not_op_print(Expression *self, FILE *stream)
{
  fputs("not(", stream);
  Expression *child = NOT_OP(self)->child;
  // A negation whose child dispose has already released prints as not().
  if (child != nullptr)
    expression_print(child, stream);
  fputc(')', stream);
}

// A new instance of type, whose structure is Node.
template <typename Node = Expression> Node *node_new(GType type)
{
  // The cast is unchecked, so type must be the one registered with Node as its instance structure,
  // or a type derived from it.
  return static_cast<Node *>(g_object_new(type, nullptr));
}

// A null text means that the field is absent, and its length is then ignored. An empty text is a
// present field.
struct Field {
  const char *text;
  gssize length; // -1: up to the NUL
};

// Works in two passes, first measuring the fields and then copying them into one block. For key
// "ab", no value and name space "c" the total is 3 + 2 = 5: the key starts at offset 0, the name
// space at offset 3, and value stays null. test_clear_fields relies on this order to find the
// start of the block again.
template <typename Test> Expression *test_new(GType type, Field key, Field value, Field name_space)
{
  Test *test = node_new<Test>(type);
  const Field fields[] = {key, value, name_space};
  char **const copies[] = {&test->key, &test->value, &test->name_space};
  std::size_t lengths[3] = {};
  std::size_t total = 0;
  for (int i = 0; i < 3; ++i) {
    if (fields[i].text != nullptr) {
      // With an explicit length exactly that many bytes are copied, so the text need not end in a
      // NUL. A negative length has it measured by strlen.
      lengths[i] = fields[i].length >= 0 ? static_cast<std::size_t>(fields[i].length)
                                         : std::strlen(fields[i].text);
      total += lengths[i] + 1;
    }
  }
  // A present field counts at least one byte for its NUL, even when empty, so 0 means that all
  // three are absent. GObject hands out zeroed instances, so the pointers are already null.
  if (total == 0)
    return &test->parent_instance;
  auto *block = static_cast<char *>(g_malloc(total));
  for (int i = 0; i < 3; ++i) {
    if (fields[i].text != nullptr) {
      std::memcpy(block, fields[i].text, lengths[i]);
      // The terminator is written separately because text given with a length may have none at
      // that point.
      block[lengths[i]] = '\0';
      *copies[i] = block;
      // Moving block on does not lose the allocation: the first present field keeps its starting
      // address.
      block += lengths[i] + 1;
    }
  }
  return &test->parent_instance;
}

// AndOp and OrOp share their layout after the Expression part, which the normal form relies on.
static_assert(offsetof(AndOp, children) == offsetof(OrOp, children) &&
                  offsetof(AndOp, last) == offsetof(OrOp, last),
              "connectives share one layout");

// Appends a list whose references the connective (an AndOp or an OrOp) takes over.
template <typename Op> void connective_append(Op *op, GSList *items)
{
  // An empty list must leave the connective alone. Going on would set last to null while children
  // may still hold items, and the next append would then overwrite them.
  if (items == nullptr)
    return;
  if (op->last == nullptr)
    op->children = items;
  else
    op->last->next = items;
  // The walk to the new tail covers the added items alone, so appending one child takes the same
  // time however long the list already is.
  op->last = g_slist_last(items);
}

// The arguments must end with a null pointer, read here as an Expression *. Prepending and then
// reversing keeps their order and takes linear time, where appending would walk the list again for
// each item.
GSList *take_valist(Expression *first, va_list args)
{
  GSList *taken = nullptr;
  for (Expression *child = first; child != nullptr; child = va_arg(args, Expression *))
    taken = g_slist_prepend(taken, child);
  return g_slist_reverse(taken);
}

// A new list of the same children in order, with a new reference each.
GSList *ref_all(GSList *list)
{
  // The caller's list and its references are left untouched. An empty list gives null, which
  // connective_append ignores.
  GSList *added = nullptr;
  for (GSList *l = list; l != nullptr; l = l->next)
    added = g_slist_prepend(added, g_object_ref(l->data));
  return g_slist_reverse(added);
}

} // namespace

// Class and instance initialisation, as the type macros above declare them.

static void expression_class_init(ExpressionClass *klass)
{
  // GObject starts a derived class as a copy of its parent's class structure, so these two entries
  // hold for the node types below unless their own class_init replaces them.
  G_OBJECT_CLASS(klass)->finalize = expression_finalize;
  klass->print = expression_real_print;
}

// GObject runs the base initialiser for instances of derived types too, so a node of whichever
// class is counted once, here.
static void expression_init(Expression *)
{
  g_atomic_int_inc(&live_count);
}

static void false_const_class_init(ExpressionClass *klass)
{
  klass->print = false_const_print;
}

static void false_const_init(FalseConst *) {}

static void true_const_class_init(ExpressionClass *klass)
{
  klass->print = true_const_print;
}

static void true_const_init(TrueConst *) {}

// Replaces the inherited finalize because tests own a block of strings. The constants own nothing
// and keep the base one.
static void equal_op_class_init(ExpressionClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = equal_op_finalize;
  klass->print = equal_op_print;
}

static void equal_op_init(EqualOp *) {}

static void not_equal_op_class_init(ExpressionClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = not_equal_op_finalize;
  klass->print = not_equal_op_print;
}

static void not_equal_op_init(NotEqualOp *) {}

// Overrides dispose and leaves finalize inherited: after dispose the node owns nothing more, and
// the base finalize still lowers the live count.
static void and_op_class_init(ExpressionClass *klass)
{
  G_OBJECT_CLASS(klass)->dispose = and_op_dispose;
  klass->print = and_op_print;
}

static void and_op_init(AndOp *) {}

static void or_op_class_init(ExpressionClass *klass)
{
  G_OBJECT_CLASS(klass)->dispose = or_op_dispose;
  klass->print = or_op_print;
}

static void or_op_init(OrOp *) {}

static void not_op_class_init(ExpressionClass *klass)
{
  G_OBJECT_CLASS(klass)->dispose = not_op_dispose;
  klass->print = not_op_print;
}

static void not_op_init(NotOp *) {}

// Makes a new object on each call and not a shared one, so the caller owns the reference and the
// node appears in the live count.
Expression *false_const_new(void)
{
  return node_new(EXPRESSION_TYPE_FALSE_CONST);
}

Expression *true_const_new(void)
{
  return node_new(EXPRESSION_TYPE_TRUE_CONST);
}

// The length -1 has test_new measure each string. The strings are copied, so the caller's may go
// away afterwards, and a null one is stored as absent.
Expression *equal_op_new(const char *key, const char *value, const char *name_space)
{
  return test_new<EqualOp>(EXPRESSION_TYPE_EQUAL_OP, {key, -1}, {value, -1}, {name_space, -1});
}

Expression *not_equal_op_new(const char *key, const char *value, const char *name_space)
{
  return test_new<NotEqualOp>(EXPRESSION_TYPE_NOT_EQUAL_OP, {key, -1}, {value, -1},
                              {name_space, -1});
}

// For fields that are slices of a larger text: lengths are in bytes, and a negative one means up
// to the NUL. The resulting node is laid out as one from equal_op_new.
Expression *equal_op_new_sized(const char *key, gssize key_length, const char *value,
                               gssize value_length, const char *name_space,
                               gssize name_space_length)
{
  return test_new<EqualOp>(EXPRESSION_TYPE_EQUAL_OP, {key, key_length}, {value, value_length},
                           {name_space, name_space_length});
}

Expression *not_equal_op_new_sized(const char *key, gssize key_length, const char *value,
                                   gssize value_length, const char *name_space,
                                   gssize name_space_length)
{
  return test_new<NotEqualOp>(EXPRESSION_TYPE_NOT_EQUAL_OP, {key, key_length},
                              {value, value_length}, {name_space, name_space_length});
}

// The caller keeps its list and its references, as the node gets a list and references of its own.
// A null list makes a conjunction without children, to be filled by the add functions.
Expression *and_op_new(GSList *children)
{
  AndOp *op = node_new<AndOp>(EXPRESSION_TYPE_AND_OP);
  connective_append(op, ref_all(children));
  return &op->parent_instance;
}

// Takes over the caller's references to the arguments, which end with a null pointer, as in
// and_op_new_take(a, b, nullptr). The first one must not be null: the call then returns null
// before it creates a node.
Expression *and_op_new_take(Expression *first, ...)
{
  g_return_val_if_fail(first != nullptr, nullptr);
  va_list args;
  va_start(args, first);
  AndOp *op = node_new<AndOp>(EXPRESSION_TYPE_AND_OP);
  connective_append(op, take_valist(first, args));
  // take_valist has read from args, whose value is indeterminate after that, so ending it is all
  // that may still be done with it here.
  va_end(args);
  return &op->parent_instance;
}

Expression *or_op_new(GSList *children)
{
  OrOp *op = node_new<OrOp>(EXPRESSION_TYPE_OR_OP);
  connective_append(op, ref_all(children));
  return &op->parent_instance;
}

// Follows and_op_new_take in ownership, in the null that ends the arguments and in rejecting a
// null first one.
Expression *or_op_new_take(Expression *first, ...)
{
  g_return_val_if_fail(first != nullptr, nullptr);
  va_list args;
  va_start(args, first);
  OrOp *op = node_new<OrOp>(EXPRESSION_TYPE_OR_OP);
  connective_append(op, take_valist(first, args));
  va_end(args);
  return &op->parent_instance;
}

// The node takes over the caller's reference. If the check fails nothing is taken, and the
// reference remains the caller's.
Expression *not_op_new_take(Expression *child)
{
  g_return_val_if_fail(IS_EXPRESSION(child), nullptr);
  NotOp *op = node_new<NotOp>(EXPRESSION_TYPE_NOT_OP);
  op->child = child;
  return &op->parent_instance;
}

Expression *not_op_new(Expression *child)
{
  g_return_val_if_fail(IS_EXPRESSION(child), nullptr);
  // The added reference is the one that the new node takes over, so the caller keeps its own.
  return not_op_new_take(static_cast<Expression *>(g_object_ref(child)));
}

// Wraps the child in a list of one cell, which becomes the new tail. The checks come before
// anything is stored, so a call they reject leaves the reference with the caller.
void and_op_add_take(Expression *self, Expression *child)
{
  g_return_if_fail(IS_AND_OP(self));
  g_return_if_fail(IS_EXPRESSION(child));
  connective_append(AND_OP(self), g_slist_prepend(nullptr, child));
}

void or_op_add_take(Expression *self, Expression *child)
{
  g_return_if_fail(IS_OR_OP(self));
  g_return_if_fail(IS_EXPRESSION(child));
  connective_append(OR_OP(self), g_slist_prepend(nullptr, child));
}

void and_op_add(Expression *self, Expression *child)
{
  // Checked here as well as in and_op_add_take, because g_object_ref runs before that function is
  // entered.
  g_return_if_fail(IS_EXPRESSION(child));
  and_op_add_take(self, static_cast<Expression *>(g_object_ref(child)));
}

void or_op_add(Expression *self, Expression *child)
{
  g_return_if_fail(IS_EXPRESSION(child));
  or_op_add_take(self, static_cast<Expression *>(g_object_ref(child)));
}

// The children are copied into a new list before the connective changes. Passing its own list, as
// and_op_get_children returns it, therefore repeats the children once and does not tie the list
// into a loop.
void and_op_add_list(Expression *self, GSList *children)
{
  g_return_if_fail(IS_AND_OP(self));
  connective_append(AND_OP(self), ref_all(children));
}

void or_op_add_list(Expression *self, GSList *children)
{
  g_return_if_fail(IS_OR_OP(self));
  connective_append(OR_OP(self), ref_all(children));
}

// Returns the node's own list, not a copy: the caller must neither free it nor release the
// children through it. It is null for a conjunction without children, and later additions extend
// the same cells.
GSList *and_op_get_children(Expression *self)
{
  g_return_val_if_fail(IS_AND_OP(self), nullptr);
  return AND_OP(self)->children;
}

GSList *or_op_get_children(Expression *self)
{
  g_return_val_if_fail(IS_OR_OP(self), nullptr);
  return OR_OP(self)->children;
}

// The child is borrowed: a caller that needs it beyond the life of this node must take a
// reference. It is null once the node has been disposed.
Expression *not_op_get_child(Expression *self)
{
  g_return_val_if_fail(IS_NOT_OP(self), nullptr);
  return NOT_OP(self)->child;
}

// The string is borrowed and lives as long as the node's fields. It lies in the block shared with
// the value and the name space, so it must not be freed by itself; null means absent.
const char *equal_op_get_key(Expression *self)
{
  g_return_val_if_fail(IS_EQUAL_OP(self), nullptr);
  return EQUAL_OP(self)->key;
}

const char *equal_op_get_value(Expression *self)
{
  g_return_val_if_fail(IS_EQUAL_OP(self), nullptr);
  return EQUAL_OP(self)->value;
}

const char *equal_op_get_name_space(Expression *self)
{
  g_return_val_if_fail(IS_EQUAL_OP(self), nullptr);
  return EQUAL_OP(self)->name_space;
}

const char *not_equal_op_get_key(Expression *self)
{
  g_return_val_if_fail(IS_NOT_EQUAL_OP(self), nullptr);
  return NOT_EQUAL_OP(self)->key;
}

const char *not_equal_op_get_value(Expression *self)
{
  g_return_val_if_fail(IS_NOT_EQUAL_OP(self), nullptr);
  return NOT_EQUAL_OP(self)->value;
}

const char *not_equal_op_get_name_space(Expression *self)
{
  g_return_val_if_fail(IS_NOT_EQUAL_OP(self), nullptr);
  return NOT_EQUAL_OP(self)->name_space;
}

// Calls the print entry of the node's actual class, which for connectives comes back here for each
// child. A class that does not set the entry inherits the base one and prints nothing.
void expression_print(Expression *self, FILE *stream)
{
  g_return_if_fail(IS_EXPRESSION(self));
  g_return_if_fail(stream != nullptr);
  EXPRESSION_GET_CLASS(self)->print(self, stream);
}

void expression_print_line(Expression *self, FILE *stream)
{
  expression_print(self, stream);
  fputc('\n', stream);
}

// A snapshot: other threads may create or release nodes right after it is read, so a leak check
// has to compare counts while no such work is running.
int expression_live_count(void)
{
  return g_atomic_int_get(&live_count);
}

// Prints into a stream that grows in memory, so the text is the same as expression_print writes to
// a file, without a line break at the end. The caller frees it with g_free.
char *expression_to_string(Expression *self)
{
  g_return_val_if_fail(IS_EXPRESSION(self), nullptr);
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  if (stream == nullptr)
    g_error("open_memstream: out of memory");
  expression_print(self, stream);
  // buffer is valid only after a flush or close of the stream, so it must be closed before the
  // text is copied. Closing also leaves the text ended by a NUL, which g_strdup needs.
  fclose(stream);
  // open_memstream allocates with malloc; hand out GLib memory as everywhere else.
  char *text = g_strdup(buffer);
  free(buffer);
  return text;
}

} // namespace wse
