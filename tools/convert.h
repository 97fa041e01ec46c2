/* SPDX-License-Identifier: MIT */
/* Entries through the library as a daemon that mends nothing passes them: with the plain add
 * functions and the two prefixes. */
#ifndef WSE_FILTER_CONVERT_H
#define WSE_FILTER_CONVERT_H

#include <glib.h>

#include <wse.h>

G_BEGIN_DECLS

/* A new filter within limits (NULL for the build's) holding entries (WfEntry *), in order. */
WseFilter *wf_convert_filter(GPtrArray *entries, const WseLimits *limits);

/* The platform calls of the subscription that entries give, or NULL when the library rejects
 * them. (g_free) */
char *wf_convert_calls(GPtrArray *entries);

G_END_DECLS

#endif /* WSE_FILTER_CONVERT_H */
