/* SPDX-License-Identifier: MIT */
/* The URL form of a filter, eventtopic=...&eventcontent=..., read as a daemon reads it. */
#ifndef WSE_FILTER_URL_QUERY_H
#define WSE_FILTER_URL_QUERY_H

#include <glib.h>

G_BEGIN_DECLS

/* The two values of a query. */
typedef struct {
  char *raw_topic; /* the eventtopic value as it stands, or NULL */
  char *topic;     /* raw_topic with its percent-escapes decoded once, or NULL */
  char *content;   /* the eventcontent value as it stands (URL-encoded by design), or NULL */
} WfUrlQuery;

/* Reads the query of text, which is what the user has at hand: a whole URL (with a scheme, or a
 * path from '/'), a query with its leading '?', or a bare query. What the reader should know
 * (a parameter left out, a topic value that does not decode) goes to notes. FALSE with error set
 * (G_OPTION_ERROR) when a parameter is given twice. */
gboolean wf_url_query_parse(const char *text, WfUrlQuery *query, GPtrArray *notes, GError **error);

void wf_url_query_clear(WfUrlQuery *query);

G_DEFINE_AUTO_CLEANUP_CLEAR_FUNC(WfUrlQuery, wf_url_query_clear)

/* The entries of the values (WfEntry *), as the library converts them: each expression of the
 * topic value in the ConcreteSet dialect with the prefix words onvif and vimo, then the content
 * value in the URL-encoded ItemFilter dialect. */
GPtrArray *wf_url_query_entries(const WfUrlQuery *query);

G_END_DECLS

#endif /* WSE_FILTER_URL_QUERY_H */
