/* SPDX-License-Identifier: MIT */
/* The three sources of a filter, each explained as a daemon would take it: what the filter
 * holds, the hints, then what it becomes or why the library rejects it. Each returns the exit
 * status; events (WfEvent *, from the file events_name) are matched when not NULL. */
#ifndef WSE_FILTER_EXPLAIN_H
#define WSE_FILTER_EXPLAIN_H

#include <glib.h>

#include "options.h"

G_BEGIN_DECLS

/* The filter of the captured request of --request. */
int wf_explain_request(const WfOptions *options, GPtrArray *events, const char *events_name);

/* The filter of --topic and --content. */
int wf_explain_arguments(const WfOptions *options, GPtrArray *events, const char *events_name);

/* The URL parameters of --url. */
int wf_explain_url(const WfOptions *options, GPtrArray *events, const char *events_name);

G_END_DECLS

#endif /* WSE_FILTER_EXPLAIN_H */
