#include "content/content_parse.h"

#include "content/grammar.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <utility>

namespace {

// Registered strings alive in every context together; an atomic count for leak checks only.
gint live_strings = 0;

void free_string(gpointer string)
{
  g_free(string);
  g_atomic_int_add(&live_strings, -1);
}

// The string is consumed: its registration ends and it is released.
void release_string(WseContentParseContext *context, char *string)
{
  context->strings = g_slist_remove(context->strings, string);
  free_string(string);
}

Expression *register_node(WseContentParseContext *context, Expression *node)
{
  context->nodes = g_slist_prepend(context->nodes, node);
  return node;
}

// The caller now owns the reference that the parse held. Operands were registered recently,
// so they sit near the head of the list.
Expression *take_node(WseContentParseContext *context, Expression *node)
{
  context->nodes = g_slist_remove(context->nodes, node);
  return node;
}

// A new node over operands of the given depths, unless it would be too deep.
template <typename Make>
WseContentTree make_tree(WseContentParseContext *context, guint depth, Make make)
{
  if (depth > WSE_MAX_FILTER_DEPTH) {
    context->too_deep = TRUE;
    return {nullptr, 0};
  }
  return {register_node(context, make()), depth};
}

} // namespace

char *wse_content_parse_register_string(WseContentParseContext *context, const char *text)
{
  char *copy = g_strdup(text);
  context->strings = g_slist_prepend(context->strings, copy);
  g_atomic_int_inc(&live_strings);
  return copy;
}

void wse_content_parse_context_clear(WseContentParseContext *context)
{
  g_slist_free_full(std::exchange(context->strings, nullptr), free_string);
  g_slist_free_full(std::exchange(context->nodes, nullptr), g_object_unref);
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

Expression *wse_content_filter_parse_full(const char *text, char **error_message,
                                          gboolean *too_deep)
{
  g_return_val_if_fail(text != nullptr, nullptr);
  g_return_val_if_fail(error_message != nullptr, nullptr);

  WseContentParseContext context = {};
  context.error_message = error_message;
  context.lexer = wse_content_lexer_new(&context);
  wse_content_lexer_scan_string(context.lexer, text);
  const bool accepted = wse_content_yyparse(&context) == 0;
  wse_content_lexer_free(std::exchange(context.lexer, nullptr));

  if (context.too_deep)
    *error_message = g_strdup("specified filter is too complex");
  if (too_deep != nullptr)
    *too_deep = context.too_deep;

  Expression *result = accepted ? std::exchange(context.result, nullptr) : nullptr;
  // After acceptance the lists are empty; after a failure this releases all the parse made,
  // including a result stored before trailing tokens were rejected.
  wse_content_parse_context_clear(&context);
  return result;
}

WseContentTree wse_content_parse_or(WseContentParseContext *context, WseContentTree left,
                                    WseContentTree right)
{
  return make_tree(context, 1 + MAX(left.depth, right.depth), [&] {
    return or_op_new_take(take_node(context, left.node), take_node(context, right.node), nullptr);
  });
}

WseContentTree wse_content_parse_and(WseContentParseContext *context, WseContentTree left,
                                     WseContentTree right)
{
  return make_tree(context, 1 + MAX(left.depth, right.depth), [&] {
    return and_op_new_take(take_node(context, left.node), take_node(context, right.node), nullptr);
  });
}

WseContentTree wse_content_parse_not(WseContentParseContext *context, WseContentTree operand)
{
  return make_tree(context, 1 + operand.depth,
                   [&] { return not_op_new_take(take_node(context, operand.node)); });
}

// The merge may put one conjunction around the predicate's nodes.
WseContentTree wse_content_parse_item_test(WseContentParseContext *context,
                                           WseContentTree predicate)
{
  return make_tree(context, 1 + predicate.depth, [&] {
    auto taken = wse::Ref<Expression>::take(take_node(context, predicate.node));
    return wse_item_test_merge(taken.get(), nullptr, nullptr, nullptr);
  });
}

// An element item is never a simple item with a value: the test matches nothing.
WseContentTree wse_content_parse_element_item(WseContentParseContext *context,
                                              WseContentTree predicate)
{
  g_object_unref(take_node(context, predicate.node));
  return {register_node(context, false_const_new()), 1};
}

WseContentTree wse_content_parse_name(WseContentParseContext *context, char *string)
{
  Expression *node = equal_op_new(string, nullptr, nullptr);
  release_string(context, string);
  return {register_node(context, node), 1};
}

WseContentTree wse_content_parse_value(WseContentParseContext *context, char *string)
{
  Expression *node = equal_op_new(nullptr, string, nullptr);
  release_string(context, string);
  return {register_node(context, node), 1};
}

void wse_content_parse_finish(WseContentParseContext *context, WseContentTree tree)
{
  context->result = take_node(context, tree.node);
}

// The parser reports at most once per parse: it has no error recovery, so the first error
// ends it.
void wse_content_parse_error(WseContentParseContext *context, const char *message)
{
  *context->error_message = g_strdup_printf(
      "around character %d: %s", wse_content_lexer_token_position(context->lexer), message);
}
