/* SPDX-License-Identifier: MIT */
#include "player.h"

#include "platform_host.h"

#include <stdio.h>
#include <string.h>

struct _EvdPlayer {
  EvdService *service;
  GMainLoop *loop;
  GPtrArray *played; /* the events of --events FILE, to play */
  guint next;
  unsigned count;
  GIOChannel *channel; /* standard input, or NULL */
  guint timer, watch;  /* 0 once their sources are gone */
};

static void post(EvdPlayer *player, Event *event)
{
  const guint sent = evd_service_post_event(player->service, event);
  printf("eventd: event %u sent to %u subscription%s\n", ++player->count, sent,
         sent == 1 ? "" : "s");
  fflush(stdout);
}

static gboolean play_next(gpointer data)
{
  EvdPlayer *player = data;
  if (player->next >= player->played->len) {
    player->timer = 0;
    return G_SOURCE_REMOVE;
  }
  post(player, g_ptr_array_index(player->played, player->next++));
  return G_SOURCE_CONTINUE;
}

/* Events given at run time: one line each on standard input, "delete " before a deletion. */
static gboolean read_stdin(GIOChannel *channel, GIOCondition condition, gpointer data)
{
  EvdPlayer *player = data;
  g_autofree char *line = NULL;
  g_autoptr(GError) error = NULL;
  const GIOStatus status = g_io_channel_read_line(channel, &line, NULL, NULL, &error);
  if (status == G_IO_STATUS_AGAIN)
    return G_SOURCE_CONTINUE;
  if (status != G_IO_STATUS_NORMAL || (condition & G_IO_HUP && line == NULL)) {
    g_main_loop_quit(player->loop);
    player->watch = 0;
    return G_SOURCE_REMOVE;
  }
  Event *event = evd_event_parse(line, "standard input", &error);
  if (event != NULL) {
    post(player, event);
    event_free(event);
  } else if (error != NULL) {
    g_printerr("eventd: %s\n", error->message);
  }
  return G_SOURCE_CONTINUE;
}

GPtrArray *evd_player_load(const char *path, EvdTopicSet *topics, GError **error)
{
  g_autofree char *text = NULL;
  if (!g_file_get_contents(path, &text, NULL, error))
    return NULL;
  g_autoptr(GPtrArray) events = g_ptr_array_new_with_free_func((GDestroyNotify)event_free);
  g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
  for (guint i = 0; lines[i] != NULL; ++i) {
    g_autofree char *name = g_strdup_printf("%s line %u", path, i + 1);
    g_autoptr(GError) line_error = NULL;
    Event *event = evd_event_parse(lines[i], name, &line_error);
    if (line_error != NULL) {
      g_propagate_error(error, g_steal_pointer(&line_error));
      return NULL;
    }
    if (event == NULL)
      continue;
    evd_topic_set_add(topics, event);
    g_ptr_array_add(events, event);
  }
  return g_steal_pointer(&events);
}

EvdPlayer *evd_player_new(EvdService *service, GMainLoop *loop, GPtrArray *played,
                          guint interval_ms, gboolean from_stdin)
{
  EvdPlayer *player = g_new0(EvdPlayer, 1);
  player->service = service;
  player->loop = loop;
  player->played = played;
  if (played != NULL)
    player->timer = g_timeout_add(interval_ms, play_next, player);
  if (from_stdin) {
    player->channel = g_io_channel_unix_new(0);
    player->watch =
        g_io_add_watch(player->channel, G_IO_IN | G_IO_HUP | G_IO_ERR, read_stdin, player);
  }
  return player;
}

void evd_player_free(EvdPlayer *player)
{
  if (player->timer != 0)
    g_source_remove(player->timer);
  if (player->watch != 0)
    g_source_remove(player->watch);
  g_clear_pointer(&player->channel, g_io_channel_unref);
  g_clear_pointer(&player->played, g_ptr_array_unref);
  g_free(player);
}
