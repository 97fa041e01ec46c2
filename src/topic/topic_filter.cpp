// SPDX-License-Identifier: MIT
#include "topic/topic_filter.h"

#include "topic/topic_parse.h"
#include "util/error.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <cstring>

namespace wse {
namespace {

using Parser = Expression *(*)(const char *text, const char *onvif_prefix, const char *vimo_prefix);

bool is_dialect(const WseTopicFilter *entry, const char *uri)
{
  return entry->dialect != nullptr && std::strcmp(entry->dialect, uri) == 0;
}

const char *test_name_space(Expression *node)
{
  if (IS_EQUAL_OP(node))
    return equal_op_get_name_space(node);
  if (IS_NOT_EQUAL_OP(node))
    return not_equal_op_get_name_space(node);
  return nullptr;
}

// One allocation for the entry and its strings, in place of one per string; the expression's
// bytes are the caller's to write.
WseTopicFilter *entry_new(bool onvif, bool vimo, const char *dialect, gsize expression_size)
{
  const gsize dialect_size = dialect != nullptr ? std::strlen(dialect) + 1 : 0;
  if (expression_size > G_MAXSIZE - sizeof(WseTopicFilter) - dialect_size - 1)
    return nullptr;
  auto *block =
      static_cast<char *>(g_malloc(sizeof(WseTopicFilter) + dialect_size + expression_size + 1));
  auto *entry = reinterpret_cast<WseTopicFilter *>(block);
  char *strings = block + sizeof(WseTopicFilter);
  entry->onvif_prefix = onvif ? WSE_NAME_SPACE_ONVIF : nullptr;
  entry->vimo_prefix = vimo ? WSE_NAME_SPACE_VIMO : nullptr;
  entry->dialect = dialect != nullptr ? strings : nullptr;
  if (dialect != nullptr)
    std::memcpy(strings, dialect, dialect_size);
  entry->expression = strings + dialect_size;
  entry->compiled = nullptr;
  return entry;
}

} // namespace

WseTopicFilter *wse_topic_filter_new(const char *onvif_prefix, const char *vimo_prefix,
                                     const char *dialect, const char *expression)
{
  const gsize size = expression != nullptr ? std::strlen(expression) : 0;
  WseTopicFilter *entry = entry_new(onvif_prefix != nullptr, vimo_prefix != nullptr, dialect, size);
  if (entry == nullptr)
    return nullptr;
  // An absent expression stays absent, and its compilation says so.
  if (expression != nullptr)
    std::memcpy(entry->expression, expression, size + 1);
  else
    entry->expression = nullptr;
  return entry;
}

WseTopicFilter *wse_topic_filter_new_rewritten(gboolean onvif, gboolean vimo, const char *dialect,
                                               std::string_view text, const PrefixWords &words)
{
  const guint64 size = topic_rewritten_size(text, words);
  if (size > G_MAXSIZE)
    return nullptr;
  WseTopicFilter *entry = entry_new(onvif, vimo, dialect, static_cast<gsize>(size));
  if (entry != nullptr)
    topic_rewrite_prefixes(entry->expression, text, words);
  return entry;
}

void wse_topic_filter_free(WseTopicFilter *entry)
{
  if (entry == nullptr)
    return;
  g_clear_object(&entry->compiled);
  g_free(entry);
}

gboolean wse_topic_filter_compile(WseTopicFilter *entry, GError **error)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  // A compiled tree may already be shared with conjunctions: keep it rather than build another.
  if (entry->compiled != nullptr)
    return TRUE;

  if (entry->dialect == nullptr || entry->dialect[0] == '\0') {
    wse_set_error(error, WSE_ERROR_TOPIC_DIALECT, "topic expression dialect 'NULL' not supported");
    return FALSE;
  }
  Parser parser;
  if (is_dialect(entry, WSE_DIALECT_CONCRETE_SET)) {
    parser = wse_topic_parse_concrete_set;
  } else if (is_dialect(entry, WSE_DIALECT_CONCRETE)) {
    parser = wse_topic_parse_concrete;
  } else {
    wse_set_error(error, WSE_ERROR_TOPIC_DIALECT, "topic expression dialect '%s' not supported",
                  entry->dialect);
    return FALSE;
  }

  entry->compiled = parser(entry->expression, entry->onvif_prefix, entry->vimo_prefix);
  if (entry->compiled == nullptr) {
    wse_set_error(error, WSE_ERROR_TOPIC_PARSE, "failed to parse topic expression '%s'",
                  entry->expression != nullptr ? entry->expression : "NULL");
    return FALSE;
  }
  return TRUE;
}

gboolean wse_topic_filter_exceeds(const WseTopicFilter *entry, guint64 max_disjuncts,
                                  guint64 max_tests)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  // Every path takes a character and a separator, every test a level or a path's end: a
  // shorter text cannot exceed a bound, and is measured by the parse itself.
  if (entry->compiled != nullptr || entry->expression == nullptr ||
      std::strlen(entry->expression) <= 2 * MIN(max_disjuncts, max_tests))
    return FALSE;
  const bool concrete_set = is_dialect(entry, WSE_DIALECT_CONCRETE_SET);
  if (!concrete_set && !is_dialect(entry, WSE_DIALECT_CONCRETE))
    return FALSE;
  guint64 paths = 0, tests = 0;
  return wse_topic_count(entry->expression, entry->onvif_prefix, entry->vimo_prefix, concrete_set,
                         &paths, &tests) &&
         (paths > max_disjuncts || tests > max_tests);
}

guint64 wse_topic_filter_tests(const WseTopicFilter *entry)
{
  g_return_val_if_fail(entry != nullptr, 0);
  const bool concrete_set = is_dialect(entry, WSE_DIALECT_CONCRETE_SET);
  if (entry->expression == nullptr || (!concrete_set && !is_dialect(entry, WSE_DIALECT_CONCRETE)))
    return 0;
  guint64 paths = 0, tests = 0;
  if (!wse_topic_count(entry->expression, entry->onvif_prefix, entry->vimo_prefix, concrete_set,
                       &paths, &tests))
    return 0;
  return tests;
}

gboolean wse_topic_filter_to_subscription(WseTopicFilter *entry, Expression *conjunction,
                                          GError **error)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  g_return_val_if_fail(IS_AND_OP(conjunction), FALSE);
  if (!wse_topic_filter_compile(entry, error))
    return FALSE;
  and_op_add(conjunction, entry->compiled);
  return TRUE;
}

gboolean wse_topic_filter_to_url_params(WseTopicFilter *entry, GString *builder, GError **error)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  g_return_val_if_fail(builder != nullptr, FALSE);
  if (!wse_topic_filter_compile(entry, error))
    return FALSE;
  if (is_dialect(entry, WSE_DIALECT_CONCRETE_SET)) {
    for (GSList *path = or_op_get_children(entry->compiled); path != nullptr; path = path->next) {
      wse_topic_render_path(builder, static_cast<Expression *>(path->data));
      if (path->next != nullptr)
        g_string_append_c(builder, '|');
    }
  } else if (is_dialect(entry, WSE_DIALECT_CONCRETE)) {
    wse_topic_render_path(builder, entry->compiled);
  }
  return TRUE;
}

void wse_topic_render_path(GString *builder, Expression *conjunction)
{
  g_return_if_fail(builder != nullptr);
  g_return_if_fail(IS_AND_OP(conjunction));
  GSList *children = and_op_get_children(conjunction);
  if (children == nullptr) {
    g_string_append(builder, "//.");
    return;
  }
  // A prefix is written only where the name space changes from the level above; a path without
  // a closing test selects its descendants.
  const char *written = nullptr;
  bool selects_descendants = true;
  for (GSList *l = children; l != nullptr; l = l->next) {
    auto *child = static_cast<Expression *>(l->data);
    const char *name_space = test_name_space(child);
    if (name_space != nullptr && (written == nullptr || std::strcmp(name_space, written) != 0)) {
      g_string_append(builder, name_space);
      g_string_append_c(builder, ':');
      written = name_space;
    }
    if (IS_NOT_EQUAL_OP(child))
      selects_descendants = false;
    else if (IS_EQUAL_OP(child) && equal_op_get_value(child) != nullptr)
      g_string_append(builder, equal_op_get_value(child));
    if (l->next != nullptr && !IS_NOT_EQUAL_OP(l->next->data))
      g_string_append_c(builder, '/');
  }
  if (selects_descendants)
    g_string_append(builder, "//.");
}

} // namespace wse
