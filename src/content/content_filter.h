/* SPDX-License-Identifier: MIT */
/* Message content entries of a filter: an ItemFilter text with its dialect, compiled on first
 * use. */
#ifndef WSE_CONTENT_CONTENT_FILTER_H
#define WSE_CONTENT_CONTENT_FILTER_H

#include "expression/expression.h"
#include "util/bounds.h"

namespace wse {

typedef struct _WseContentFilter {
  char *dialect;        /* the entry's own copies of the strings (g_free) */
  char *text;           /* for the URL-encoded dialect: decoded in place by the first compilation */
  Expression *compiled; /* one reference, NULL until the first successful compilation */
  gboolean decoded;     /* text has been URL-decoded: decoding again would change a "%" */
  int stop;             /* where the last failed parse stopped, as its message says */
} WseContentFilter;

WseContentFilter *wse_content_filter_new(const char *dialect, const char *text);
void wse_content_filter_free(WseContentFilter *entry);

/* Compiles the entry by its dialect within bounds; TRUE when it now holds a compiled tree.
 * *tree_bytes is the bytes of strings that the trees of the entry's filter own so far: the
 * entry's tree may take them up to bounds.tree_bytes, and adds its own on success. */
gboolean wse_content_filter_compile(WseContentFilter *entry, const Bounds &bounds,
                                    guint64 *tree_bytes, GError **error);
/* The same for an entry on its own. */
gboolean wse_content_filter_compile(WseContentFilter *entry, GError **error);
/* Compiles if needed (counting on *tree_bytes as above) and appends the URL-encoded text to
 * builder. */
gboolean wse_content_filter_to_url_params(WseContentFilter *entry, const Bounds &bounds,
                                          guint64 *tree_bytes, GString *builder, GError **error);
gboolean wse_content_filter_to_url_params(WseContentFilter *entry, GString *builder,
                                          GError **error);
/* Compiles if needed and appends the tree to conjunction (an AndOp, which takes a reference).
 * Kept as the entries' documented operation, though the conversion reads the trees in place
 * and builds no conjunction: only tests and fuzz targets call it. */
gboolean wse_content_filter_to_subscription(WseContentFilter *entry, Expression *conjunction,
                                            GError **error);

} // namespace wse

#endif
