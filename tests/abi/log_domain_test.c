/* SPDX-License-Identifier: MIT */
/* A caller's mistake is reported as GLib prints it by default: "wse-CRITICAL", then the plain
 * name of the public function and the failed check, with no C++ signature. */
#include <wse.h>

#include <stdio.h>
#include <string.h>

static GString *logged;

/* Formats each message as GLib's default writer does, without colour, and keeps the text. */
static GLogWriterOutput record(GLogLevelFlags level, const GLogField *fields, gsize n_fields,
                               gpointer user_data)
{
  (void)user_data;
  g_autofree char *line = g_log_writer_format_fields(level, fields, n_fields, FALSE);
  g_string_append_printf(logged, "%s\n", line);
  return G_LOG_WRITER_HANDLED;
}

static int expect(const char *what, const char *ending)
{
  const char *line = strstr(logged->str, "wse-CRITICAL **: ");
  const char *newline = line != NULL ? strchr(line, '\n') : NULL;
  const size_t length = strlen(ending);
  int ok = newline != NULL && (size_t)(newline - line) >= length &&
           strncmp(newline - length, ending, length) == 0;
  if (!ok)
    fprintf(stderr, "%s: expected a wse-CRITICAL line ending in\n  %s\nlogged:\n%s", what, ending,
            logged->str);
  g_string_truncate(logged, 0);
  return ok ? 0 : 1;
}

int main(void)
{
  int failures = 0;
  logged = g_string_new(NULL);
  g_log_set_writer_func(record, NULL, NULL);

  WseFilter *filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", NULL, WSE_DIALECT_CONCRETE_SET, NULL);
  failures += expect("a topic expression of NULL",
                     ": wse_filter_add_topic_expression: assertion 'expression != nullptr' failed");
  wse_filter_free(filter);

  wse_event_serializer_reset_properties(NULL);
  failures += expect("a serializer of NULL",
                     ": wse_event_serializer_reset_properties: assertion 'serializer != nullptr' "
                     "failed");

  g_string_free(logged, TRUE);
  return failures == 0 ? 0 : 1;
}
