// SPDX-License-Identifier: MIT
#include "content/content_filter.h"

#include "content/content_parse.h"
#include "platform_cgi.h"
#include "util/error.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

namespace wse {

// Turns one stored filter text into an expression tree on demand and hands it on, either as
// URL-encoded text or as an operand of a conjunction. Both output paths compile first, so the
// dialect check, the one-time decoding and the parse happen in one place, and the tree is then
// kept in the entry for later calls. A NULL dialect or text is accepted here and dealt with at
// compilation.
WseContentFilter *wse_content_filter_new(const char *dialect, const char *text)
{
  WseContentFilter *entry = g_new0(WseContentFilter, 1);
  entry->dialect = g_strdup(dialect);
  entry->text = g_strdup(text);
  return entry;
}

void wse_content_filter_free(WseContentFilter *entry)
{
  if (entry == nullptr)
    return;
  // Drops only the entry's own reference; a conjunction that took one keeps the tree alive.
  g_clear_object(&entry->compiled);
  g_free(entry->dialect);
  g_free(entry->text);
  g_free(entry);
}

gboolean wse_content_filter_compile(WseContentFilter *entry, const Bounds &bounds,
                                    guint64 *tree_bytes, GError **error)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  g_return_val_if_fail(tree_bytes != nullptr, FALSE);
  // A compiled entry adds nothing to *tree_bytes again, and its tree is not checked against the
  // bounds of this call.
  if (entry->compiled != nullptr)
    return TRUE;

  if (g_strcmp0(entry->dialect, WSE_DIALECT_ITEM_FILTER_URLENCODED) == 0) {
    // Once per entry, also when the parse below fails: the decoded text may hold a "%".
    // Decoding in place only ever shortens the text, so the entry's own copy holds it.
    if (!entry->decoded && entry->text != nullptr)
      CGI_decode(entry->text);
    entry->decoded = TRUE;
  } else if (g_strcmp0(entry->dialect, WSE_DIALECT_ITEM_FILTER) != 0) {
    wse_set_error(error, WSE_ERROR_CONTENT_DIALECT,
                  "mesage content filter dialect '%s' not supported",
                  entry->dialect != nullptr ? entry->dialect : "NULL");
    return FALSE;
  }

  // An entry without text has nothing to parse: it fails like the empty text.
  char *message = nullptr;
  WseContentParseReport report = {};
  report.bounds = &bounds;
  // MIN keeps the unsigned subtraction from wrapping: with a bound of 1000 and 1200 already used,
  // 0 bytes are left.
  report.tree_bytes_left = bounds.tree_bytes - MIN(*tree_bytes, bounds.tree_bytes);
  Expression *tree =
      wse_content_filter_parse_full(entry->text != nullptr ? entry->text : "", &message, &report);
  wse::GCharPtr owned_message(message);
  if (tree == nullptr) {
    entry->stop = report.stop;
    wse_set_error(error, report.too_complex ? WSE_ERROR_TOO_COMPLEX : WSE_ERROR_CONTENT_PARSE, "%s",
                  message);
    // compiled stays NULL and *tree_bytes unchanged, so a later call parses again, from the text
    // already decoded.
    return FALSE;
  }
  *tree_bytes = bounds.tree_bytes - report.tree_bytes_left;
  // The entry takes over the reference the parse returned, so none is added.
  entry->compiled = tree;
  return TRUE;
}

gboolean wse_content_filter_compile(WseContentFilter *entry, GError **error)
{
  guint64 tree_bytes = 0;
  return wse_content_filter_compile(entry, kDefaultBounds, &tree_bytes, error);
}

gboolean wse_content_filter_to_url_params(WseContentFilter *entry, const Bounds &bounds,
                                          guint64 *tree_bytes, GString *builder, GError **error)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  g_return_val_if_fail(builder != nullptr, FALSE);
  // Must come before encoding: "a%20b" in the URL-encoded dialect is "a b" by then and goes out as
  // "a%20b", not "a%2520b".
  if (!wse_content_filter_compile(entry, bounds, tree_bytes, error))
    return FALSE;
  wse::GCharPtr encoded(CGI_encode(entry->text));
  if (encoded == nullptr) {
    wse_set_error(error, WSE_ERROR_FAILED, "failed to URL-encode message content filter");
    return FALSE;
  }
  // Reached only when both steps succeeded, so a failure leaves builder as it was.
  g_string_append(builder, encoded.get());
  return TRUE;
}

gboolean wse_content_filter_to_url_params(WseContentFilter *entry, GString *builder, GError **error)
{
  guint64 tree_bytes = 0;
  return wse_content_filter_to_url_params(entry, kDefaultBounds, &tree_bytes, builder, error);
}

gboolean wse_content_filter_to_subscription(WseContentFilter *entry, Expression *conjunction,
                                            GError **error)
{
  g_return_val_if_fail(entry != nullptr, FALSE);
  g_return_val_if_fail(IS_AND_OP(conjunction), FALSE);
  if (!wse_content_filter_compile(entry, error))
    return FALSE;
  and_op_add(conjunction, entry->compiled);
  return TRUE;
}

} // namespace wse
