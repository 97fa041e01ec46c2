/* SPDX-License-Identifier: MIT */
/* The readable form of a subscription expression, from the host platform's call text: the
 * recorded calls joined by "; ", such as "add_key_value(topic0, A); set_name_space(topic0, tns1);
 * add_not_key(topic1); or; add_key(x)". */
#ifndef WSE_FILTER_CALLS_H
#define WSE_FILTER_CALLS_H

#include <glib.h>

G_BEGIN_DECLS

/* The alternatives of the subscription written as text, one string each (g_ptr_array_unref),
 * such as "topic0 = A (tns1), no topic1". A subscription without calls has one alternative,
 * "every event". With contradictions, also a new array of the same length holding, for each
 * alternative that no event can satisfy, why (such as "topic0 is both A and B"), and NULL for the
 * others. NULL with error set (G_MARKUP_ERROR) when text is not call text. */
GPtrArray *wf_calls_describe(const char *text, GPtrArray **contradictions, GError **error);

/* A key or value as the readable form shows it: as it is, or between double quotes (with C
 * escapes for control characters and backslashes) when it is empty or holds blanks, control
 * characters or the characters the readable form is made of. (g_free) */
char *wf_quote(const char *text);

/* text with C escapes for control characters, so that it stays on one line. (g_free) */
char *wf_escape(const char *text);

/* Whether text holds no control character, so that wf_escape leaves it as it is. */
gboolean wf_is_one_line(const char *text);

G_END_DECLS

#endif /* WSE_FILTER_CALLS_H */
