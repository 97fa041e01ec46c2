/* SPDX-License-Identifier: MIT */
/* The events played into the service: those of a file, one each interval, and the lines of
 * standard input as they come. Each event handled is a line on standard output, so that a
 * program driving the service knows it was handled. */
#ifndef EVD_PLAYER_H
#define EVD_PLAYER_H

#include <glib.h>

#include "events.h"
#include "service.h"

G_BEGIN_DECLS

/* The events of the file at path, one a line (Event *, freed with the array), each of whose
 * topics is added to topics. NULL with error set when the file cannot be read or a line is
 * malformed. */
GPtrArray *evd_player_load(const char *path, EvdTopicSet *topics, GError **error);

typedef struct _EvdPlayer EvdPlayer;

/* Plays played (taken; NULL: none) into service, one event every interval_ms, and with
 * from_stdin the lines of standard input; the end of standard input quits loop. */
EvdPlayer *evd_player_new(EvdService *service, GMainLoop *loop, GPtrArray *played,
                          guint interval_ms, gboolean from_stdin);
void evd_player_free(EvdPlayer *player);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(EvdPlayer, evd_player_free)

G_END_DECLS

#endif /* EVD_PLAYER_H */
