// SPDX-License-Identifier: MIT
#include "content/content_parse.h"

#include "content/grammar.h"
#include "util/gobject_ptr.h"
#include "util/inline_arena.h"
#include "wse_config.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory_resource>
#include <utility>
#include <vector>

namespace wse {
namespace {

// Registered strings alive in every context together; an atomic count for leak checks only.
gint live_strings = 0;

} // namespace

struct _WseContentParseStorage {
  // The strings, nodes and records of one parse come from one arena that lives as long as the
  // parse: those of an ordinary filter fit in the inline block and cost no allocation (a
  // string chunk, a node list and a record list took five per parse), a long text adds blocks
  // as it goes. Nothing is given back before the end: strings stay for the records that point
  // at them, and the two lists stay short, since operands leave the node list as they are taken
  // and the records go with each item test.
  InlineArena<512> memory;
  // The nodes the parse owns: the values the parser reduces, so operands sit at the end.
  std::pmr::vector<Expression *> nodes{memory.resource()};
  // The records of one item test's predicate, operands before their connectives; dropped when
  // the item test is complete.
  std::pmr::vector<WsePredicateRecord> records{memory.resource()};
  bool owned_by_context = false;

  char *copy(const char *bytes, std::size_t length)
  {
    auto *copied = static_cast<char *>(memory.resource()->allocate(length + 1, 1));
    std::memcpy(copied, bytes, length);
    copied[length] = '\0';
    return copied;
  }
};

namespace {

WseContentParseStorage *storage_of(WseContentParseContext *context)
{
  if (context->storage == nullptr) {
    context->storage = new WseContentParseStorage();
    context->storage->owned_by_context = true;
  }
  return context->storage;
}

// The string is consumed: its registration ends. Its bytes stay in the storage, so a
// predicate record may still point at them. Only the count is kept: the bytes go with the
// storage, so a list of the strings (a node and a walk per string) would free nothing.
void release_string(WseContentParseContext *context)
{
  --context->strings;
  g_atomic_int_add(&live_strings, -1);
}

Expression *register_node(WseContentParseContext *context, Expression *node)
{
  storage_of(context)->nodes.push_back(node);
  return node;
}

// The caller now owns the reference that the parse held. Operands are the values the parser
// reduces, registered last, so they sit at the end.
Expression *take_node(WseContentParseContext *context, Expression *node)
{
  auto &nodes = storage_of(context)->nodes;
  auto found = std::find(nodes.rbegin(), nodes.rend(), node);
  if (found != nodes.rend())
    nodes.erase(std::next(found).base());
  return node;
}

// A new node over operands of the given depths, unless it would be too deep.
template <typename Make>
WseContentTree make_tree(WseContentParseContext *context, guint depth, Make make)
{
  if (depth > WSE_MAX_FILTER_DEPTH) {
    context->too_deep = TRUE;
    return {nullptr, 0, 1};
  }
  return {register_node(context, make()), depth, 1};
}

constexpr guint kNoPredicate = G_MAXUINT;

WseContentPredicate add_record(WseContentParseContext *context, guint depth,
                               const WsePredicateRecord &record)
{
  if (depth > WSE_MAX_FILTER_DEPTH) {
    context->too_deep = TRUE;
    return {kNoPredicate, 0};
  }
  auto &records = storage_of(context)->records;
  records.push_back(record);
  return {static_cast<guint>(records.size() - 1), depth};
}

void drop_records(WseContentParseContext *context)
{
  storage_of(context)->records.clear();
}

// The tests of a merged item test, walked without recursion: a predicate nests as deep as the
// depth bound lets it.
guint count_tests(Expression *node)
{
  // Most item tests merge into one test: no walk for those.
  if (IS_EQUAL_OP(node) || IS_NOT_EQUAL_OP(node))
    return 1;
  guint tests = 0;
  std::vector<Expression *> pending = {node};
  while (!pending.empty()) {
    Expression *next = pending.back();
    pending.pop_back();
    if (IS_AND_OP(next) || IS_OR_OP(next)) {
      for (GSList *l = IS_AND_OP(next) ? and_op_get_children(next) : or_op_get_children(next);
           l != nullptr; l = l->next)
        pending.push_back(static_cast<Expression *>(l->data));
    } else if (IS_NOT_OP(next)) {
      pending.push_back(not_op_get_child(next));
    } else if (IS_EQUAL_OP(next) || IS_NOT_EQUAL_OP(next)) {
      ++tests;
    }
  }
  return tests;
}

} // namespace

char *wse_content_parse_register_string_sized(WseContentParseContext *context, const char *text,
                                              gsize length)
{
  char *copy = storage_of(context)->copy(text, length);
  ++context->strings;
  g_atomic_int_inc(&live_strings);
  return copy;
}

char *wse_content_parse_register_string(WseContentParseContext *context, const char *text)
{
  return wse_content_parse_register_string_sized(context, text, std::strlen(text));
}

void wse_content_parse_context_clear(WseContentParseContext *context)
{
  g_atomic_int_add(&live_strings, -static_cast<gint>(std::exchange(context->strings, 0u)));
  if (WseContentParseStorage *storage = std::exchange(context->storage, nullptr)) {
    for (Expression *node : storage->nodes)
      g_object_unref(node);
    storage->nodes.clear();
    storage->records.clear();
    if (storage->owned_by_context)
      delete storage;
  }
  g_clear_object(&context->result);
}

int wse_content_parse_live_strings(void)
{
  return g_atomic_int_get(&live_strings);
}

Expression *wse_content_filter_parse(const char *text, char **error_message)
{
  return wse_content_filter_parse_full(text, error_message, nullptr);
}

namespace {

Expression *parse(const char *text, char **error_message, gboolean *too_deep, GPtrArray *conjuncts)
{
  WseContentParseStorage storage;
  WseContentParseContext context = {};
  context.storage = &storage;
  context.error_message = error_message;
  context.split_conjuncts = conjuncts != nullptr;
  context.conjuncts = conjuncts;
  const guint conjuncts_before = conjuncts != nullptr ? conjuncts->len : 0;
  context.lexer = wse_content_lexer_new(&context);
  // A text longer than the lexer takes is too complex, as one past the bound on filter bytes.
  const bool too_long = !wse_content_lexer_scan_string(context.lexer, text);
  const bool accepted = !too_long && wse_content_yyparse(&context) == 0;
  wse_content_lexer_free(std::exchange(context.lexer, nullptr));

  if (too_long)
    *error_message = g_strdup_printf(WSE_TOO_COMPLEX_PREFIX ": more than %" G_GSIZE_FORMAT
                                                            " bytes in one content text",
                                     WSE_CONTENT_LEXER_MAX_BYTES);
  else if (context.too_deep || context.too_many_tests)
    *error_message = g_strdup(context.too_deep ? WSE_TOO_COMPLEX_DEPTH : WSE_TOO_COMPLEX_TESTS);
  if (too_deep != nullptr)
    *too_deep = too_long || context.too_deep || context.too_many_tests;

  Expression *result = accepted ? std::exchange(context.result, nullptr) : nullptr;
  // Trailing tokens are refused after the chain was split.
  if (!accepted && conjuncts != nullptr) {
    for (guint i = conjuncts_before; i < conjuncts->len; ++i)
      g_object_unref(conjuncts->pdata[i]);
    g_ptr_array_set_size(conjuncts, conjuncts_before);
  }
  // After acceptance the lists are empty; after a failure this releases all the parse made,
  // including a result stored before trailing tokens were rejected.
  wse_content_parse_context_clear(&context);
  return result;
}

} // namespace

Expression *wse_content_filter_parse_full(const char *text, char **error_message,
                                          gboolean *too_deep)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  g_return_val_if_fail(error_message != nullptr, nullptr);
  return parse(text, error_message, too_deep, nullptr);
}

gboolean wse_content_filter_parse_conjunction(const char *text, char **error_message,
                                              gboolean *too_deep, GPtrArray *trees)
{
  g_return_val_if_fail(text != nullptr, FALSE);
  g_return_val_if_fail(error_message != nullptr, FALSE);
  g_return_val_if_fail(trees != nullptr, FALSE);
  const guint before = trees->len;
  Expression *whole = parse(text, error_message, too_deep, trees);
  if (whole != nullptr)
    g_ptr_array_add(trees, whole);
  return trees->len > before;
}

WseContentTree wse_content_parse_or(WseContentParseContext *context, WseContentTree left,
                                    WseContentTree right)
{
  return make_tree(context, 1 + MAX(left.depth, right.depth), [&] {
    return or_op_new_take(take_node(context, left.node), take_node(context, right.node), nullptr);
  });
}

// Splitting a chain at the top, the parse lets the chain itself grow past the bound: its
// operands are within it, and anything that takes the chain as an operand checks its depth.
WseContentTree wse_content_parse_and(WseContentParseContext *context, WseContentTree left,
                                     WseContentTree right)
{
  const guint depth = 1 + MAX(left.depth, right.depth);
  auto make = [&] {
    return and_op_new_take(take_node(context, left.node), take_node(context, right.node), nullptr);
  };
  if (context->split_conjuncts && right.depth <= WSE_MAX_FILTER_DEPTH)
    return {register_node(context, make()), depth, left.conjuncts + 1};
  WseContentTree tree = make_tree(context, depth, make);
  tree.conjuncts = left.conjuncts + 1;
  return tree;
}

WseContentTree wse_content_parse_group(WseContentParseContext *context, WseContentTree tree)
{
  if (tree.depth > WSE_MAX_FILTER_DEPTH) {
    context->too_deep = TRUE;
    return {nullptr, 0, 1};
  }
  tree.conjuncts = 1;
  return tree;
}

WseContentTree wse_content_parse_not(WseContentParseContext *context, WseContentTree operand)
{
  return make_tree(context, 1 + operand.depth,
                   [&] { return not_op_new_take(take_node(context, operand.node)); });
}

WseContentPredicate wse_content_parse_predicate_or(WseContentParseContext *context,
                                                   WseContentPredicate left,
                                                   WseContentPredicate right)
{
  return add_record(context, 1 + MAX(left.depth, right.depth),
                    {WSE_PREDICATE_OR, nullptr, left.index, right.index});
}

WseContentPredicate wse_content_parse_predicate_and(WseContentParseContext *context,
                                                    WseContentPredicate left,
                                                    WseContentPredicate right)
{
  return add_record(context, 1 + MAX(left.depth, right.depth),
                    {WSE_PREDICATE_AND, nullptr, left.index, right.index});
}

WseContentPredicate wse_content_parse_predicate_not(WseContentParseContext *context,
                                                    WseContentPredicate operand)
{
  return add_record(context, 1 + operand.depth,
                    {WSE_PREDICATE_NOT, nullptr, operand.index, kNoPredicate});
}

WseContentPredicate wse_content_parse_name(WseContentParseContext *context, char *string)
{
  release_string(context);
  return add_record(context, 1, {WSE_PREDICATE_NAME, string, 0, 0});
}

WseContentPredicate wse_content_parse_value(WseContentParseContext *context, char *string)
{
  release_string(context);
  return add_record(context, 1, {WSE_PREDICATE_VALUE, string, 0, 0});
}

// The brackets make no node: the item test's tree is its predicate's.
WseContentPredicate wse_content_parse_node_test(WseContentParseContext *,
                                                WseContentPredicate predicate)
{
  return predicate;
}

// The merge may put one conjunction around the predicate's comparisons. Its tests are counted
// as they come, so that a text of too many stops at the first test past the bound instead of
// being built in full: the normal form holds every test of the text at least once (unless a
// constant absorbs it).
WseContentTree wse_content_parse_item_test(WseContentParseContext *context,
                                           WseContentPredicate predicate)
{
  Expression *node =
      wse_item_test_merge_predicate(storage_of(context)->records.data(), predicate.index);
  drop_records(context);
  const guint tests = count_tests(node);
  if (tests > WSE_MAX_TESTS - MIN(context->tests, WSE_MAX_TESTS)) {
    g_object_unref(node);
    context->too_many_tests = TRUE;
    return {nullptr, 0, 1};
  }
  context->tests += tests;
  return {register_node(context, node), predicate.depth, 1};
}

// An element item is never a simple item with a value: the test matches nothing. Its depth is
// that of its predicate, as for a simple item, so that the bound does not depend on which
// path a text names.
WseContentTree wse_content_parse_element_item(WseContentParseContext *context,
                                              WseContentPredicate predicate)
{
  drop_records(context);
  return {register_node(context, false_const_new()), predicate.depth, 1};
}

// A tree past the bound here is a chain of "and" over operands within it (any other shape was
// refused where it was made): its operands become the result, from the last one up the chain.
void wse_content_parse_finish(WseContentParseContext *context, WseContentTree tree)
{
  context->result = take_node(context, tree.node);
  if (tree.depth <= WSE_MAX_FILTER_DEPTH || context->conjuncts == nullptr)
    return;
  Expression *chain = std::exchange(context->result, nullptr);
  const guint first = context->conjuncts->len;
  g_ptr_array_set_size(context->conjuncts, first + tree.conjuncts);
  Expression *link = chain;
  for (guint i = tree.conjuncts - 1; i > 0; --i) {
    GSList *operands = and_op_get_children(link);
    context->conjuncts->pdata[first + i] = g_object_ref(operands->next->data);
    link = static_cast<Expression *>(operands->data);
  }
  context->conjuncts->pdata[first] = g_object_ref(link);
  g_object_unref(chain);
}

// The parser reports at most once per parse: it has no error recovery, so the first error
// ends it.
void wse_content_parse_error(WseContentParseContext *context, const char *message)
{
  *context->error_message = g_strdup_printf(
      "around character %d: %s", wse_content_lexer_token_position(context->lexer), message);
}

} // namespace wse
