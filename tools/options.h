/* SPDX-License-Identifier: MIT */
/* The command line's options: GLib's table of them with the help, the limits of --limit, and
 * the entries that --topic and --content give. */
#ifndef WSE_FILTER_OPTIONS_H
#define WSE_FILTER_OPTIONS_H

#include <glib.h>

#include <wse.h>

G_BEGIN_DECLS

/* What --topic and --content take when no option says otherwise. */
#define WF_DEFAULT_TOPIC_DIALECT WSE_DIALECT_CONCRETE_SET
#define WF_DEFAULT_CONTENT_DIALECT WSE_DIALECT_ITEM_FILTER
#define WF_DEFAULT_ONVIF_PREFIX "tns1"
#define WF_DEFAULT_VIMO_PREFIX "tnsvimo"

/* The options as given; NULL (or FALSE) where absent. */
typedef struct {
  char *request;
  char **topics;
  char **contents;
  char *topic_dialect;
  char *content_dialect;
  char *onvif_prefix;
  char *vimo_prefix;
  char *url;
  gboolean calls;
  char *match;
  gboolean mend_habits;
  char **limit_options;
  WseLimits *limits; /* those of limit_options, the build's where none is given */
  gboolean version;
} WfOptions;

/* Reads the options from the command line into options (zeroed by the caller), leaving the
 * other arguments in argv. FALSE with error set (G_OPTION_ERROR) for an unknown option, a
 * missing value, or a --limit that names no limit or no value. */
gboolean wf_options_parse(WfOptions *options, int *argc, char ***argv, GError **error);

/* Frees what options holds; it can be parsed into again. */
void wf_options_clear(WfOptions *options);

/* The entries of --topic and --content (WfEntry *), in the order given, with the dialects and
 * prefixes the options give them; an empty prefix stands for a request that binds none. */
GPtrArray *wf_options_entries(const WfOptions *options);

G_END_DECLS

#endif /* WSE_FILTER_OPTIONS_H */
