/* SPDX-License-Identifier: MIT */
#include "read_file.h"

#include <glib/gstdio.h>

#include <string.h>
#include <unistd.h>

const char *wf_input_name(const char *path)
{
  return strcmp(path, "-") == 0 ? "standard input" : path;
}

static void set_too_large(GError **error)
{
  g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "larger than %d bytes", WF_MAX_INPUT_SIZE);
}

/* A pipe or a device has no size to check first: at most one byte more than allowed is read,
 * and the second read must find the end. */
static gboolean read_stream(GIOChannel *channel, char **contents, gsize *length, GError **error)
{
  if (g_io_channel_set_encoding(channel, NULL, error) != G_IO_STATUS_NORMAL)
    return FALSE;
  g_autofree char *data = g_malloc(WF_MAX_INPUT_SIZE + 2);
  gsize got = 0;
  if (g_io_channel_read_chars(channel, data, WF_MAX_INPUT_SIZE + 1, &got, error) ==
      G_IO_STATUS_ERROR)
    return FALSE;
  if (got > WF_MAX_INPUT_SIZE) {
    set_too_large(error);
    return FALSE;
  }
  /* read_chars stops early only at the end of the input or at an error that it keeps for the
   * next call. */
  gsize more = 0;
  if (g_io_channel_read_chars(channel, data + got, 1, &more, error) == G_IO_STATUS_ERROR)
    return FALSE;
  if (more > 0) {
    set_too_large(error);
    return FALSE;
  }
  data[got] = '\0';
  *length = got;
  *contents = g_realloc(g_steal_pointer(&data), got + 1);
  return TRUE;
}

gboolean wf_read_file(const char *path, char **contents, gsize *length, GError **error)
{
  GStatBuf status;
  const gboolean is_stdin = strcmp(path, "-") == 0;
  if (!is_stdin && g_stat(path, &status) == 0 && S_ISREG(status.st_mode)) {
    /* A regular file says its size: nothing too large is read at all. */
    if (status.st_size > WF_MAX_INPUT_SIZE) {
      set_too_large(error);
      return FALSE;
    }
    if (!g_file_get_contents(path, contents, length, error))
      return FALSE;
    if (*length > WF_MAX_INPUT_SIZE) {
      g_clear_pointer(contents, g_free);
      set_too_large(error);
      return FALSE;
    }
    return TRUE;
  }
  GIOChannel *channel =
      is_stdin ? g_io_channel_unix_new(STDIN_FILENO) : g_io_channel_new_file(path, "r", error);
  if (channel == NULL)
    return FALSE;
  const gboolean read = read_stream(channel, contents, length, error);
  g_io_channel_unref(channel);
  return read;
}
