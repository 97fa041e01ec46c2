#include "read_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

const char *wf_input_name(const char *path)
{
  return strcmp(path, "-") == 0 ? "standard input" : path;
}

gboolean wf_read_file(const char *path, char **contents, gsize *length, GError **error)
{
  const gboolean is_stdin = strcmp(path, "-") == 0;
  FILE *file = is_stdin ? stdin : fopen(path, "rb");
  if (file == NULL) {
    int saved = errno;
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(saved), "cannot open: %s",
                g_strerror(saved));
    return FALSE;
  }

  GString *data = g_string_new(NULL);
  char chunk[8192];
  gboolean ok = TRUE;
  for (;;) {
    size_t got = fread(chunk, 1, sizeof chunk, file);
    if (got > 0) {
      if (data->len + got > WF_MAX_INPUT_SIZE) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "larger than %d bytes",
                    WF_MAX_INPUT_SIZE);
        ok = FALSE;
        break;
      }
      g_string_append_len(data, chunk, (gssize)got);
    }
    if (got < sizeof chunk) {
      if (ferror(file)) {
        int saved = errno;
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(saved), "cannot read: %s",
                    g_strerror(saved));
        ok = FALSE;
      }
      break;
    }
  }
  if (!is_stdin)
    fclose(file);

  if (!ok) {
    g_string_free(data, TRUE);
    return FALSE;
  }
  *length = data->len;
  *contents = g_string_free(data, FALSE);
  return TRUE;
}
