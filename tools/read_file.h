/* SPDX-License-Identifier: MIT */
/* Reading a whole input file, or standard input for "-". */
#ifndef WSE_FILTER_READ_FILE_H
#define WSE_FILTER_READ_FILE_H

#include <glib.h>

G_BEGIN_DECLS

/* Inputs are requests and event lists; anything larger is a mistake (or /dev/zero). */
#define WF_MAX_INPUT_SIZE (16 * 1024 * 1024)

/* The name to show for a path: "standard input" for "-". */
const char *wf_input_name(const char *path);

/* Reads all of path ("-" for standard input) into a new NUL-terminated buffer (g_free) whose
 * length, without the added NUL, goes to length: a regular file with g_file_get_contents, a pipe
 * or a device through a GIOChannel. FALSE with error set (G_FILE_ERROR, G_IO_CHANNEL_ERROR or
 * G_CONVERT_ERROR, with GLib's message) when it cannot be read or is larger than
 * WF_MAX_INPUT_SIZE. */
gboolean wf_read_file(const char *path, char **contents, gsize *length, GError **error);

G_END_DECLS

#endif /* WSE_FILTER_READ_FILE_H */
