/* SPDX-License-Identifier: MIT */
/* The short names of the dialects that the options take and suggested runs write, and the
 * labels that the output gives dialects. */
#ifndef WSE_FILTER_DIALECTS_H
#define WSE_FILTER_DIALECTS_H

#include <glib.h>

G_BEGIN_DECLS

/* The URI that a dialect option's value names: that of a short name of the kind (topic or
 * content), else the value itself. */
const char *wf_dialect_uri(gboolean is_topic, const char *given);

/* The short name of uri among those of the kind, else uri itself. */
const char *wf_dialect_name(gboolean is_topic, const char *uri);

/* The dialect as the reader knows it: a short name for the supported ones, "no dialect" for
 * NULL. (g_free) */
char *wf_dialect_label(const char *uri);

G_END_DECLS

#endif /* WSE_FILTER_DIALECTS_H */
