/* SPDX-License-Identifier: MIT */
/* Hints: what a client's known habit did to a filter, and what a daemon developer can do about
 * it. They explain a result and never change it. */
#ifndef WSE_FILTER_HINTS_H
#define WSE_FILTER_HINTS_H

#include <glib.h>

G_BEGIN_DECLS

/* Adds to hints (char *) what topic expression number index shows: no Dialect (dialect NULL),
 * a prefix used while none is bound to the ONVIF topic name space (onvif_prefix NULL; a level
 * with vimo_prefix does not count), white space inside the text. */
void wf_hints_topic(GPtrArray *hints, unsigned index, const char *dialect, const char *text,
                    const char *onvif_prefix, const char *vimo_prefix);

/* Adds to hints what message content filter number index shows: no Dialect (dialect NULL),
 * typographic quotes in text (decoded when its dialect is the URL-encoded one). */
void wf_hints_content(GPtrArray *hints, unsigned index, const char *dialect, const char *text);

G_END_DECLS

#endif /* WSE_FILTER_HINTS_H */
