/* SPDX-License-Identifier: MIT */
/* Topic expression texts to trees: the ConcreteSet and Concrete dialects.
 *
 * Both parsers read the text as stored in a topic entry, with its prefixes already rewritten to
 * the name-space words, and build one AndOp per path: an EqualOp per level on the key topic<k>
 * (value the level name, name space the level's word) and, unless the path selects its
 * descendants, a closing NotEqualOp on the key one below the last level. The parsers keep no
 * state of their own and may run on several threads at once.
 */
#ifndef WSE_TOPIC_TOPIC_PARSE_H
#define WSE_TOPIC_TOPIC_PARSE_H

#include "expression/expression.h"

namespace wse {

/* "|"-separated paths, each optionally ending in "//.": a new OrOp of one AndOp per path, or
 * NULL when the text is rejected. text and both words may be NULL. */
Expression *wse_topic_parse_concrete_set(const char *text, const char *onvif_prefix,
                                         const char *vimo_prefix);
/* Exactly one path, no "|" and no "//.": a new AndOp, or NULL when the text is rejected. */
Expression *wse_topic_parse_concrete(const char *text, const char *onvif_prefix,
                                     const char *vimo_prefix);

/* What the parser of the dialect (ConcreteSet when concrete_set, else Concrete) would build for
 * text, measured without building it: FALSE where it gives nothing, else TRUE with the number of
 * paths and of tests in all of them. */
gboolean wse_topic_count(const char *text, const char *onvif_prefix, const char *vimo_prefix,
                         gboolean concrete_set, guint64 *paths, guint64 *tests);

/* Checks the prefix of level number level_number and, when it is acceptable, cuts it off in place
 * (at the last ":"). Returns FALSE, leaving level unchanged, when the level is not acceptable. */
gboolean wse_topic_strip_prefix(char *level, const char *onvif_prefix, const char *vimo_prefix,
                                int level_number);
/* The prefixes of the levels of text, in level order (a new GSList of new strings; may be
 * empty). A level without prefix repeats the one above it; empty and "." levels add nothing. */
GSList *wse_topic_level_name_spaces(const char *text);
/* A new string with the text before the first ":", or NULL when there is no ":" or the text
 * begins with one. */
char *wse_topic_segment_prefix(const char *level);
/* Frees every string of the list, then the list. */
void wse_topic_free_string_list(GSList *list);

/* Whether text is one the parsers' rejection pattern plainly finds nothing in: nothing but
 * letters, digits, "_", ".", "-", "/", "|" and ":", no "||", no ":" or "|" at either end, and
 * every ":" right after a letter, digit, "_", "." or "-". For a valid UTF-8 text this is exactly
 * the pattern not matching; the parsers skip the pattern for such texts. */
bool topic_text_plainly_clean(const char *text);

} // namespace wse

#endif
