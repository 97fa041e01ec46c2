/* SPDX-License-Identifier: MIT */
/* Hints: what a client's known habit did to a filter, and what a daemon developer can do about
 * it. They explain a result and never change it. Each habit a daemon can mend also gives the
 * expression as the daemon would pass it once mended, so that the tool can suggest a run that
 * shows the result. */
#ifndef WSE_FILTER_HINTS_H
#define WSE_FILTER_HINTS_H

#include <glib.h>

G_BEGIN_DECLS

/* One expression of a filter as the daemon passes it to the library. dialect is NULL when the
 * request has none; the prefixes (topics only) are NULL when none is bound. */
typedef struct {
  gboolean is_topic;
  char *dialect;
  char *text;
  char *onvif_prefix;
  char *vimo_prefix;
} WfEntry;

WfEntry *wf_entry_new(gboolean is_topic, const char *dialect, const char *text,
                      const char *onvif_prefix, const char *vimo_prefix);
void wf_entry_free(WfEntry *entry);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(WfEntry, wf_entry_free)

/* The text of a message content entry as the library parses it: decoded by the platform's CGI
 * library for the URL-encoded dialect. (g_free) */
char *wf_entry_content_text(const WfEntry *entry);

/* Adds to hints (char *) what entry number index (counted per kind) shows: for a topic
 * expression an empty text, no Dialect, a prefix used while none is bound to the ONVIF topic
 * name space (a level with vimo_prefix does not count), white space inside the text; for a
 * message content filter an empty text, no Dialect, typographic quotes, strings in single
 * quotes. Returns the entry with every habit mended that a daemon can mend, or NULL when a
 * daemon leaves the entry out; *mended_any tells whether anything was mended. */
WfEntry *wf_hints_entry(GPtrArray *hints, unsigned index, const WfEntry *entry,
                        gboolean *mended_any);

G_END_DECLS

#endif /* WSE_FILTER_HINTS_H */
