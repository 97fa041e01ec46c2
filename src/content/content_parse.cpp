#include "content/content_parse.h"

#include "content/grammar.h"
#include "util/gobject_ptr.h"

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
  g_return_val_if_fail(text != nullptr, nullptr);
  g_return_val_if_fail(error_message != nullptr, nullptr);

  WseContentParseContext context = {};
  context.error_message = error_message;
  context.lexer = wse_content_lexer_new(&context);
  wse_content_lexer_scan_string(context.lexer, text);
  const bool accepted = wse_content_yyparse(&context) == 0;
  wse_content_lexer_free(std::exchange(context.lexer, nullptr));

  Expression *result = accepted ? std::exchange(context.result, nullptr) : nullptr;
  // After acceptance the lists are empty; after a failure this releases all the parse made,
  // including a result stored before trailing tokens were rejected.
  wse_content_parse_context_clear(&context);
  return result;
}

Expression *wse_content_parse_or(WseContentParseContext *context, Expression *left,
                                 Expression *right)
{
  return register_node(
      context, or_op_new_take(take_node(context, left), take_node(context, right), nullptr));
}

Expression *wse_content_parse_and(WseContentParseContext *context, Expression *left,
                                  Expression *right)
{
  return register_node(
      context, and_op_new_take(take_node(context, left), take_node(context, right), nullptr));
}

Expression *wse_content_parse_not(WseContentParseContext *context, Expression *operand)
{
  return register_node(context, not_op_new_take(take_node(context, operand)));
}

Expression *wse_content_parse_item_test(WseContentParseContext *context, Expression *predicate)
{
  auto taken = wse::Ref<Expression>::take(take_node(context, predicate));
  return register_node(context, wse_item_test_merge(taken.get(), nullptr, nullptr, nullptr));
}

// An element item is never a simple item with a value: the test matches nothing.
Expression *wse_content_parse_element_item(WseContentParseContext *context, Expression *predicate)
{
  g_object_unref(take_node(context, predicate));
  return register_node(context, false_const_new());
}

Expression *wse_content_parse_name(WseContentParseContext *context, char *string)
{
  Expression *node = equal_op_new(string, nullptr, nullptr);
  release_string(context, string);
  return register_node(context, node);
}

Expression *wse_content_parse_value(WseContentParseContext *context, char *string)
{
  Expression *node = equal_op_new(nullptr, string, nullptr);
  release_string(context, string);
  return register_node(context, node);
}

void wse_content_parse_finish(WseContentParseContext *context, Expression *tree)
{
  context->result = take_node(context, tree);
}

// The parser reports at most once per parse: it has no error recovery, so the first error
// ends it.
void wse_content_parse_error(WseContentParseContext *context, const char *message)
{
  *context->error_message = g_strdup_printf(
      "around character %d: %s", wse_content_lexer_token_position(context->lexer), message);
}
