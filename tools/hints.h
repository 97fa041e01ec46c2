/* SPDX-License-Identifier: MIT */
/* Hints: what a client's known habit did to a filter, and what a daemon developer can do about
 * it. They explain a result and never change it. Each habit a daemon can mend also gives the
 * expression as the daemon would pass it once mended, so that the tool can suggest a run that
 * shows the result. */
#ifndef WSE_FILTER_HINTS_H
#define WSE_FILTER_HINTS_H

#include <glib.h>

#include <wse.h>

G_BEGIN_DECLS

/* One expression of a filter as the daemon passes it to the library. dialect is NULL when the
 * request has none; the prefixes (topics only) are NULL when none is bound. */
typedef struct {
  gboolean is_topic;
  char *dialect;
  char *text;
  char *onvif_prefix;
  char *vimo_prefix;
  /* The declarations in scope (prefix, URI, ...; NULL-terminated) of a topic expression from a
   * request; NULL for one given otherwise, whose prefixes are bound to their name spaces. */
  char **bindings;
} WfEntry;

WfEntry *wf_entry_new(gboolean is_topic, const char *dialect, const char *text,
                      const char *onvif_prefix, const char *vimo_prefix);
void wf_entry_free(WfEntry *entry);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(WfEntry, wf_entry_free)

/* Adds entry to filter as a daemon does that mends the client habits of habits, through the
 * library's add functions that take the bindings in scope; returns the habits mended. */
WseHabits wf_entry_add(WseFilter *filter, const WfEntry *entry, WseHabits habits);

/* The text of a message content entry as the library parses it: decoded by the platform's CGI
 * library for the URL-encoded dialect. (g_free) */
char *wf_entry_content_text(const WfEntry *entry);

/* The next string between double quotes of an ItemFilter text, from text on, as the lexer reads
 * it: it ends at the next double quote or line feed, or with the text. Returns where its
 * characters begin, their count in length, or NULL when no string begins. */
const char *wf_content_string(const char *text, size_t *length);

/* Adds to hints (char *) what entry number index (counted per kind) shows: the habits that the
 * library mends (an empty text, no Dialect, tns1 not bound, strings in single quotes), as it
 * reports them; and what only a daemon's own code could mend: another prefix used while none is
 * bound to the ONVIF topic name space (a level with vimo_prefix does not count), white space
 * inside a topic expression, typographic quotes. Returns the entry with every habit mended that
 * a daemon can mend, or NULL when a daemon leaves the entry out; *mended_any tells whether
 * anything was mended. */
WfEntry *wf_hints_entry(GPtrArray *hints, unsigned index, const WfEntry *entry,
                        gboolean *mended_any);

G_END_DECLS

#endif /* WSE_FILTER_HINTS_H */
