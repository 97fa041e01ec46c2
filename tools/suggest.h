/* SPDX-License-Identifier: MIT */
/* Suggested runs: after a rejection, the command that shows what the filter gives once every
 * habit the hints name is mended, written for a POSIX shell on one line. */
#ifndef WSE_FILTER_SUGGEST_H
#define WSE_FILTER_SUGGEST_H

#include <glib.h>

G_BEGIN_DECLS

/* The run that passes the entries of mended (WfEntry *) and converts: with --url when from_url
 * is set, else the shortest with --topic and --content whose subscription is the one mended
 * gives. NULL when there is none. (g_free) */
char *wf_suggest_run(GPtrArray *mended, gboolean from_url);

G_END_DECLS

#endif /* WSE_FILTER_SUGGEST_H */
