/* SPDX-License-Identifier: MIT */
/* Topic entries of a filter: a topic expression with its dialect, compiled on first use. */
#ifndef WSE_TOPIC_TOPIC_FILTER_H
#define WSE_TOPIC_TOPIC_FILTER_H

#include "expression/expression.h"
#include "topic/topic_prefixes.h"

#include <string_view>

namespace wse {

/* A topic entry lives in one block: the struct, then its dialect's copy and its text, which
 * belong to it and are not changed; the words are the library's constants. */
typedef struct _WseTopicFilter {
  const char
      *onvif_prefix; /* "onvif" when the client declared the ONVIF topic name space, else NULL */
  const char
      *vimo_prefix; /* "vimo" when the client declared the vendor's topic name space, else NULL */
  char *dialect;    /* may be NULL */
  char *expression; /* the text after prefix normalisation */
  Expression *compiled; /* one reference, NULL until the first successful compilation */
} WseTopicFilter;

/* Copies dialect and expression as they are (either may be NULL, which gives an absent
 * field); a present word stands for the library's own, whatever its text. */
WseTopicFilter *wse_topic_filter_new(const char *onvif_prefix, const char *vimo_prefix,
                                     const char *dialect, const char *expression);
/* The same with text's prefixes rewritten by words on the way into the entry's block; NULL when
 * the rewritten text would not fit in memory. */
WseTopicFilter *wse_topic_filter_new_rewritten(gboolean onvif, gboolean vimo, const char *dialect,
                                               std::string_view text, const PrefixWords &words);
void wse_topic_filter_free(WseTopicFilter *entry);

/* Compiles the entry by its dialect; TRUE when it now holds a compiled tree. */
gboolean wse_topic_filter_compile(WseTopicFilter *entry, GError **error);
/* Whether the entry, not compiled yet, has a dialect and a text that would compile into a tree
 * whose own normal form has more than max_disjuncts alternatives or max_tests tests; such a
 * tree is not worth building, since every conversion into a subscription refuses it. */
gboolean wse_topic_filter_exceeds(const WseTopicFilter *entry, guint64 max_disjuncts,
                                  guint64 max_tests);
/* The tests that the entry's tree holds or would hold, all its paths together, counted on its
 * text; 0 when its dialect or text gives no tree (its compilation fails). Every test of a
 * topic tree is one of some alternative of a subscription, so the sum over a filter's entries
 * is a floor of its subscription's tests. */
guint64 wse_topic_filter_tests(const WseTopicFilter *entry);
/* Compiles if needed and appends the tree to conjunction (an AndOp, which takes a reference).
 * Kept as the entries' documented operation, though the conversion reads the trees in place
 * and builds no conjunction: only tests and fuzz targets call it. */
gboolean wse_topic_filter_to_subscription(WseTopicFilter *entry, Expression *conjunction,
                                          GError **error);
/* Compiles if needed and appends the entry's topic text to builder. */
gboolean wse_topic_filter_to_url_params(WseTopicFilter *entry, GString *builder, GError **error);
/* Appends the topic path text of one AndOp of level tests. */
void wse_topic_render_path(GString *builder, Expression *conjunction);

} // namespace wse

#endif
