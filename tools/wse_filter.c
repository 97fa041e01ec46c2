/* SPDX-License-Identifier: MIT */
/* wse-filter: explains what the subscription filter of a subscribe request becomes on the
 * device. It does what a web-service daemon does with the filter, through the public interface
 * of the library, and reads the result back through the host platform library. This file
 * checks that the options go together, reads the events, and hands the filter's source on. */
#include <wse.h>

#include "event_file.h"
#include "explain.h"
#include "options.h"
#include "print.h"
#include "read_file.h"

#include <libxml/parser.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
  WfOptions options = {0};
  g_set_prgname("wse-filter");
  g_autoptr(GError) error = NULL;
  const gboolean parsed = wf_options_parse(&options, &argc, &argv, &error);

  int status = WF_EXIT_USAGE;
  const gboolean from_arguments = options.topics != NULL || options.contents != NULL;
  const int sources = (options.request != NULL) + from_arguments + (options.url != NULL);
  const gboolean entry_options = options.topic_dialect != NULL || options.content_dialect != NULL ||
                                 options.onvif_prefix != NULL || options.vimo_prefix != NULL;
  if (!parsed) {
    status = wf_usage_error(error->message);
  } else if (options.version) {
    printf("wse-filter %d.%d.%d\n", WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION);
    status = EXIT_SUCCESS;
  } else if (argc > 1) {
    g_autofree char *message = g_strdup_printf("unexpected argument '%s'", argv[1]);
    status = wf_usage_error(message);
  } else if (sources != 1) {
    status =
        wf_usage_error(sources == 0 ? "give a filter: --request, --topic/--content or --url"
                                    : "give only one of --request, --topic/--content and --url");
  } else if (options.mend_habits && options.url != NULL) {
    status = wf_usage_error("--mend-habits goes with --request and --topic/--content only");
  } else if (entry_options && !from_arguments) {
    status = wf_usage_error("the dialect and prefix options go with --topic and --content only");
  } else if (options.match != NULL && options.request != NULL && strcmp(options.match, "-") == 0 &&
             strcmp(options.request, "-") == 0) {
    status = wf_usage_error("the request and the events cannot both come from standard input");
  } else {
    g_autoptr(GPtrArray) events = NULL;
    const char *events_name = options.match != NULL ? wf_input_name(options.match) : NULL;
    if (options.match != NULL) {
      g_autofree char *data = NULL;
      gsize length = 0;
      if (wf_read_file(options.match, &data, &length, &error))
        events = wf_event_file_parse(data, length, events_name, &error);
      else
        g_prefix_error(&error, "%s: ", events_name);
    }
    if (options.match != NULL && events == NULL)
      status = wf_fail(WF_EXIT_USAGE, error);
    else if (options.request != NULL)
      status = wf_explain_request(&options, events, events_name);
    else if (options.url != NULL)
      status = wf_explain_url(&options, events, events_name);
    else
      status = wf_explain_arguments(&options, events, events_name);
  }

  wf_options_clear(&options);
  xmlCleanupParser();
  return status;
}
