/* SPDX-License-Identifier: MIT */
/* What the tool prints: entries and what a daemon mended in them, the subscription and the
 * events it matches on standard output; failures, faults, notes, hints and warnings on standard
 * error, each on one line. */
#ifndef WSE_FILTER_PRINT_H
#define WSE_FILTER_PRINT_H

#include <glib.h>

#include <wse.h>

#include "hints.h"

G_BEGIN_DECLS

/* The exit status of a filter the library rejects, and of bad usage or unreadable input. */
enum { WF_EXIT_REJECTED = 1, WF_EXIT_USAGE = 2 };

/* entry, number index of its kind, with its dialect and prefixes. */
void wf_print_entry(const WfEntry *entry, unsigned index);

/* The habits a daemon mended in entry, number index of its kind, by their names. */
void wf_print_mended(const WfEntry *entry, unsigned index, WseHabits mended);

/* The line of a failure: the library's message and code, or the tool's own message; returns
 * status. */
int wf_fail(int status, const GError *error);

/* The failure of a rejected filter, its notes (char *; NULL for none), and the fault that a
 * daemon answers the request with; returns WF_EXIT_REJECTED. */
int wf_reject(const GError *error, GPtrArray *notes);

/* message, and where to find the usage; returns WF_EXIT_USAGE. */
int wf_usage_error(const char *message);

/* Lines (char *; NULL ones are skipped), each led by lead: notes, hints. */
void wf_print_lines(const char *lead, GPtrArray *lines);

/* Lines led by "wse-filter: note: ". */
void wf_print_notes(GPtrArray *notes);

/* The alternatives of subscription, or its platform calls when raw is set or when a content
 * filter's string (of decoded_contents, NULL-terminated, as the library reads them) makes the
 * calls ambiguous; then a warning for each alternative that can never match. */
void wf_print_subscription(SubscribeExpression *subscription, gboolean raw,
                           const char *const *decoded_contents);

/* Whether subscription matches each of events (WfEvent *, from the file name). */
void wf_print_matches(SubscribeExpression *subscription, GPtrArray *events, const char *name);

/* The run that shows what the filter gives once every habit the hints name is mended. */
void wf_print_suggestion(const char *command);

G_END_DECLS

#endif /* WSE_FILTER_PRINT_H */
