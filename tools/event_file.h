/* SPDX-License-Identifier: MIT */
/* Events written one per line, for trying a subscription on them. */
#ifndef WSE_FILTER_EVENT_FILE_H
#define WSE_FILTER_EVENT_FILE_H

#include <glib.h>

#include "platform_event.h"

G_BEGIN_DECLS

typedef struct {
  char *key;
  char *value;
  char *name_space; /* NULL when the item has none */
} WfItem;

typedef struct {
  unsigned line;
  GPtrArray *items; /* WfItem *, in the order written */
} WfEvent;

/* Reads events from text (length bytes; name is used in messages): one event per line, its
 * items separated by blanks or tabs, each key=value or key=value@namespace. Empty lines and lines
 * that begin with '#' hold no event. Returns an array of WfEvent *, or NULL with error set
 * (G_MARKUP_ERROR) at the first malformed line. */
GPtrArray *wf_event_file_parse(const char *text, gsize length, const char *name, GError **error);

/* A new platform event (event_free) with the items of event. */
Event *wf_event_build(const WfEvent *event);

/* The items of event as written, separated by one blank (g_free). */
char *wf_event_describe(const WfEvent *event);

G_END_DECLS

#endif /* WSE_FILTER_EVENT_FILE_H */
