// SPDX-License-Identifier: MIT
#include "content/content_parse.h"

#include "content/grammar.h"
#include "util/gobject_ptr.h"
#include "util/inline_arena.h"
#include "wse_config.h"

#include <algorithm>
#include <initializer_list>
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
  // The strings and nodes of one parse come from one arena that lives as long as the parse:
  // those of an ordinary filter fit in the inline block and cost no allocation, a long text
  // adds blocks as it goes. Nothing is given back before the end: strings stay for the records
  // that point at them, and the node list stays short, since operands leave it as they are
  // taken.
  InlineArena<512> memory;
  // The nodes the parse owns: the values the parser reduces, so operands sit at the end.
  std::pmr::vector<Expression *> nodes{memory.resource()};
  // The records of one item test's predicate, operands before their connectives; dropped when
  // the item test is complete. One predicate may hold thousands: on the heap, where each
  // buffer the list outgrows is given back, since in the arena every one would stay, and
  // the arena's later blocks would grow after them (3 MB for the records of 5000 values).
  std::vector<WsePredicateRecord> records;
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

// Fails the parse: the first failure's bound, if any, names it; nothing is built from here on.
void fail(WseContentParseContext *context)
{
  context->failed = TRUE;
}

void fail(WseContentParseContext *context, WseLimit too_complex)
{
  if (!context->failed)
    context->too_complex = static_cast<int>(too_complex) + 1;
  context->failed = TRUE;
}

constexpr WseContentTree kFailedTree = {nullptr, 0, 1};
constexpr guint kNoPredicate = G_MAXUINT;
constexpr WseContentPredicate kFailedPredicate = {kNoPredicate, 0};

// Whether the operands can be built on: none of them failed, and the parse has not. Checked by
// every builder, so that an action that went on after a failure builds nothing on it.
bool usable(WseContentParseContext *context, std::initializer_list<WseContentTree> operands)
{
  for (const WseContentTree &operand : operands)
    if (operand.node == nullptr)
      fail(context);
  return !context->failed;
}

bool usable(WseContentParseContext *context, std::initializer_list<WseContentPredicate> operands)
{
  for (const WseContentPredicate &operand : operands)
    if (operand.index == kNoPredicate)
      fail(context);
  return !context->failed;
}

// One level above the deepest operand, or 0 when that passes the bound, which fails the parse.
template <typename Operand>
guint level_above(WseContentParseContext *context, std::initializer_list<Operand> operands)
{
  guint depth = 0;
  for (const Operand &operand : operands)
    depth = MAX(depth, operand.depth);
  if (depth >= context->bounds->depth) {
    fail(context, WSE_LIMIT_FILTER_DEPTH);
    return 0;
  }
  return depth + 1;
}

// A new node over the operands, unless they failed or it would be too deep.
template <typename Make>
WseContentTree make_tree(WseContentParseContext *context,
                         std::initializer_list<WseContentTree> operands, Make make)
{
  if (!usable(context, operands))
    return kFailedTree;
  const guint depth = level_above(context, operands);
  if (depth == 0)
    return kFailedTree;
  return {register_node(context, make()), depth, 1};
}

WseContentPredicate add_record(WseContentParseContext *context,
                               std::initializer_list<WseContentPredicate> operands,
                               const WsePredicateRecord &record)
{
  if (!usable(context, operands))
    return kFailedPredicate;
  const guint depth = operands.size() == 0 ? 1 : level_above(context, operands);
  if (depth == 0)
    return kFailedPredicate;
  auto &records = storage_of(context)->records;
  // Room for an ordinary predicate at once, instead of three growths.
  if (records.capacity() == 0)
    records.reserve(8);
  records.push_back(record);
  return {static_cast<guint>(records.size() - 1), depth};
}

void drop_records(WseContentParseContext *context)
{
  storage_of(context)->records.clear();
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

Expression *parse(const char *text, char **error_message, WseContentParseReport *report,
                  GPtrArray *conjuncts)
{
  WseContentParseStorage storage;
  WseContentParseContext context = {};
  context.storage = &storage;
  // The message goes to the caller only with a failure.
  char *message = nullptr;
  context.error_message = &message;
  context.bounds =
      report != nullptr && report->bounds != nullptr ? report->bounds : &kDefaultBounds;
  context.tree_bytes_left =
      report != nullptr ? report->tree_bytes_left : context.bounds->tree_bytes;
  context.split_conjuncts = conjuncts != nullptr;
  context.conjuncts = conjuncts;
  const guint conjuncts_before = conjuncts != nullptr ? conjuncts->len : 0;
  // The scanner lives in this frame, and so do its state and an ordinary text's copy.
  WseContentLexer lexer;
  wse_content_lexer_init(&lexer, &context);
  context.lexer = &lexer;
  // A text longer than the lexer takes is too complex, as one past the bound on filter bytes.
  const bool too_long = !wse_content_lexer_scan_string(context.lexer, text);
  // An action that failed ends the parse; one that went on would still fail it.
  const bool accepted = !too_long && wse_content_yyparse(&context) == 0 && !context.failed;
  const int stop = wse_content_lexer_token_position(context.lexer);
  wse_content_lexer_clear(std::exchange(context.lexer, nullptr));

  const bool too_complex = too_long || context.too_complex != 0;
  if (too_complex)
    g_free(std::exchange(message, nullptr));
  if (too_long)
    message = g_strdup_printf(WSE_TOO_COMPLEX_PREFIX ": more than %" G_GSIZE_FORMAT
                                                     " bytes in one content text",
                              WSE_CONTENT_LEXER_MAX_BYTES);
  else if (context.too_complex != 0)
    message = too_complex_message(*context.bounds, static_cast<WseLimit>(context.too_complex - 1));
  else if (!accepted && message == nullptr)
    message = g_strdup("failed to parse message content filter");
  if (!accepted)
    *error_message = message;
  else
    g_free(message);

  Expression *result = accepted ? std::exchange(context.result, nullptr) : nullptr;
  // Trailing tokens are refused after the chain was split.
  if (!accepted && conjuncts != nullptr) {
    for (guint i = conjuncts_before; i < conjuncts->len; ++i)
      g_object_unref(conjuncts->pdata[i]);
    g_ptr_array_set_size(conjuncts, conjuncts_before);
  }
  if (report != nullptr) {
    report->too_complex = too_complex;
    report->stop = stop;
    report->depth = accepted ? context.depth : 0;
    if (accepted)
      report->tree_bytes_left = context.tree_bytes_left;
  }
  // After acceptance the lists are empty; after a failure this releases all the parse made,
  // including a result stored before trailing tokens were rejected.
  wse_content_parse_context_clear(&context);
  return result;
}

} // namespace

Expression *wse_content_filter_parse_full(const char *text, char **error_message,
                                          WseContentParseReport *report)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  g_return_val_if_fail(error_message != nullptr, nullptr);
  return parse(text, error_message, report, nullptr);
}

gboolean wse_content_filter_parse_conjunction(const char *text, char **error_message,
                                              WseContentParseReport *report, GPtrArray *trees)
{
  g_return_val_if_fail(text != nullptr, FALSE);
  g_return_val_if_fail(error_message != nullptr, FALSE);
  g_return_val_if_fail(trees != nullptr, FALSE);
  const guint before = trees->len;
  Expression *whole = parse(text, error_message, report, trees);
  if (whole != nullptr)
    g_ptr_array_add(trees, whole);
  return trees->len > before;
}

WseContentTree wse_content_parse_or(WseContentParseContext *context, WseContentTree left,
                                    WseContentTree right)
{
  return make_tree(context, {left, right}, [&] {
    return or_op_new_take(take_node(context, left.node), take_node(context, right.node), nullptr);
  });
}

// Splitting a chain at the top, the parse lets the chain itself grow past the bound: its
// operands are within it, and anything that takes the chain as an operand checks its depth.
WseContentTree wse_content_parse_and(WseContentParseContext *context, WseContentTree left,
                                     WseContentTree right)
{
  auto make = [&] {
    return and_op_new_take(take_node(context, left.node), take_node(context, right.node), nullptr);
  };
  if (context->split_conjuncts && right.depth <= context->bounds->depth) {
    if (!usable(context, {left, right}))
      return kFailedTree;
    return {register_node(context, make()), 1 + MAX(left.depth, right.depth), left.conjuncts + 1};
  }
  WseContentTree tree = make_tree(context, {left, right}, make);
  tree.conjuncts = left.conjuncts + 1;
  return tree;
}

// The URL form wraps each entry in parentheses, and reads them back as entries each as deep as
// the bound allows: parentheses around a filter expression add no level (the parser's stacks
// bound how many there can be), but a chain past the bound ends here.
WseContentTree wse_content_parse_group(WseContentParseContext *context, WseContentTree tree)
{
  if (!usable(context, {tree}))
    return kFailedTree;
  if (tree.depth > context->bounds->depth) {
    fail(context, WSE_LIMIT_FILTER_DEPTH);
    return kFailedTree;
  }
  return {tree.node, tree.depth, 1};
}

WseContentTree wse_content_parse_not(WseContentParseContext *context, WseContentTree operand)
{
  return make_tree(context, {operand},
                   [&] { return not_op_new_take(take_node(context, operand.node)); });
}

WseContentPredicate wse_content_parse_predicate_or(WseContentParseContext *context,
                                                   WseContentPredicate left,
                                                   WseContentPredicate right)
{
  return add_record(context, {left, right},
                    {WSE_PREDICATE_OR, nullptr, 0, left.index, right.index});
}

WseContentPredicate wse_content_parse_predicate_and(WseContentParseContext *context,
                                                    WseContentPredicate left,
                                                    WseContentPredicate right)
{
  return add_record(context, {left, right},
                    {WSE_PREDICATE_AND, nullptr, 0, left.index, right.index});
}

WseContentPredicate wse_content_parse_predicate_not(WseContentParseContext *context,
                                                    WseContentPredicate operand)
{
  return add_record(context, {operand},
                    {WSE_PREDICATE_NOT, nullptr, 0, operand.index, kNoPredicate});
}

WseContentPredicate wse_content_parse_predicate_group(WseContentParseContext *context,
                                                      WseContentPredicate predicate)
{
  if (!usable(context, {predicate}))
    return kFailedPredicate;
  const guint depth = level_above(context, {predicate});
  if (depth == 0)
    return kFailedPredicate;
  return {predicate.index, depth};
}

// Each string is measured once, here: the merge copies it by its length as often as the
// predicate makes it.
WseContentPredicate wse_content_parse_name(WseContentParseContext *context, char *string)
{
  release_string(context);
  return add_record(context, {},
                    {WSE_PREDICATE_NAME, string, static_cast<guint>(std::strlen(string)), 0, 0});
}

WseContentPredicate wse_content_parse_value(WseContentParseContext *context, char *string)
{
  release_string(context);
  return add_record(context, {},
                    {WSE_PREDICATE_VALUE, string, static_cast<guint>(std::strlen(string)), 0, 0});
}

// The brackets make no node: the item test's tree is its predicate's.
WseContentPredicate wse_content_parse_node_test(WseContentParseContext *context,
                                                WseContentPredicate predicate)
{
  return usable(context, {predicate}) ? predicate : kFailedPredicate;
}

// The merge may put one conjunction around the predicate's comparisons, and copies a
// comparison's string into every comparison it completes, so a short text can ask for many
// copies of a long string. What it would make is counted first, and an item test past the
// bound on tests or on the bytes the trees may own is never made: a text past either stops at
// that item test, at the cost of one walk over its records.
WseContentTree wse_content_parse_item_test(WseContentParseContext *context,
                                           WseContentPredicate predicate)
{
  if (!usable(context, {predicate}))
    return kFailedTree;
  auto &records = storage_of(context)->records;
  const auto n_records = static_cast<guint>(records.size());
  WseItemTestCost cost = {0, 0};
  if (!wse_item_test_merge_cost(records.data(), n_records, predicate.index, &cost)) {
    fail(context);
    return kFailedTree;
  }
  if (cost.tests > context->bounds->tests - MIN(context->tests, context->bounds->tests)) {
    fail(context, WSE_LIMIT_TESTS);
    return kFailedTree;
  }
  if (cost.bytes > context->tree_bytes_left) {
    fail(context, WSE_LIMIT_TREE_BYTES);
    return kFailedTree;
  }
  Expression *node = wse_item_test_merge_predicate(records.data(), n_records, predicate.index);
  drop_records(context);
  if (node == nullptr) {
    fail(context);
    return kFailedTree;
  }
  context->tests += static_cast<guint>(cost.tests);
  context->tree_bytes_left -= cost.bytes;
  return {register_node(context, node), predicate.depth, 1};
}

// An element item is never a simple item with a value: the test matches nothing. Its depth is
// that of its predicate, as for a simple item, so that the bound does not depend on which
// path a text names.
WseContentTree wse_content_parse_element_item(WseContentParseContext *context,
                                              WseContentPredicate predicate)
{
  drop_records(context);
  if (!usable(context, {predicate}))
    return kFailedTree;
  return {register_node(context, false_const_new()), predicate.depth, 1};
}

// A tree past the bound here is a chain of "and" over operands within it (any other shape was
// refused where it was made): its operands become the result, from the last one up the chain.
void wse_content_parse_finish(WseContentParseContext *context, WseContentTree tree)
{
  if (!usable(context, {tree}))
    return;
  context->result = take_node(context, tree.node);
  context->depth = static_cast<guint>(MIN(tree.depth, context->bounds->depth));
  if (tree.depth <= context->bounds->depth || context->conjuncts == nullptr)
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

// The parser has no error recovery, so the first error ends it and it reports once; a message
// stored before is replaced.
void wse_content_parse_error(WseContentParseContext *context, const char *message)
{
  g_free(*context->error_message);
  *context->error_message = g_strdup_printf(
      "around character %d: %s", wse_content_lexer_token_position(context->lexer), message);
}

} // namespace wse
