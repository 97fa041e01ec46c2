/* SPDX-License-Identifier: MIT */
/* eventd: an ONVIF event service on the library, an example to copy from (README.md). */
#include "events.h"
#include "platform_host.h"
#include "service.h"

#include <glib-unix.h>
#include <stdio.h>
#include <string.h>

typedef struct {
  EvdService *service;
  GMainLoop *loop;
  GPtrArray *played; /* the events of --events FILE, to play */
  guint next;
  guint interval_ms;
  unsigned count;
  guint timer, watch; /* 0 once their sources are gone */
} Player;

static void post(Player *player, Event *event)
{
  const guint sent = evd_service_post_event(player->service, event);
  /* One line per event, so that a program driving the service knows it was handled. */
  printf("eventd: event %u sent to %u subscription%s\n", ++player->count, sent,
         sent == 1 ? "" : "s");
  fflush(stdout);
}

static gboolean play_next(gpointer data)
{
  Player *player = data;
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
  Player *player = data;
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

static gboolean quit(gpointer data)
{
  g_main_loop_quit(data);
  return G_SOURCE_REMOVE;
}

/* The events of a file, one per line. */
static GPtrArray *load_events(const char *path, EvdTopicSet *topics, GError **error)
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

static gboolean limit_option(const char *name, int value, guint *limit)
{
  if (value < 0)
    return TRUE;
  if (value == 0 || value > 1000000) {
    g_printerr("eventd: --%s must be from 1 to 1000000\n", name);
    return FALSE;
  }
  *limit = (guint)value;
  return TRUE;
}

int main(int argc, char **argv)
{
  EvdConfig config;
  evd_config_init(&config);
  g_autofree char *address = NULL, *user = NULL, *password_file = NULL, *events_path = NULL,
                  *topics_path = NULL;
  int port = 8080, interval = 1000, max_subscriptions = -1, max_queue = -1, max_body = -1,
      max_termination = -1, max_pull_timeout = -1, max_message_limit = -1;
  gboolean mend = FALSE, any_consumer = FALSE;
  GOptionEntry entries[] = {
      {"address", 'a', 0, G_OPTION_ARG_STRING, &address,
       "Listen on ADDRESS (127.0.0.1; 0.0.0.0 for every IPv4 interface)", "ADDRESS"},
      {"port", 'p', 0, G_OPTION_ARG_INT, &port, "Listen on PORT (8080; 0 for any free port)",
       "PORT"},
      {"events", 'e', 0, G_OPTION_ARG_FILENAME, &events_path,
       "Play the events of FILE (format of examples/events.txt), or read them from standard "
       "input for -",
       "FILE"},
      {"topics", 't', 0, G_OPTION_ARG_FILENAME, &topics_path,
       "Announce the topics of the events of FILE without playing them", "FILE"},
      {"interval", 'i', 0, G_OPTION_ARG_INT, &interval, "Play one event every MS ms (1000)", "MS"},
      {"user", 'u', 0, G_OPTION_ARG_STRING, &user,
       "Refuse requests without a UsernameToken digest of USER (with --password-file)", "USER"},
      {"password-file", 0, 0, G_OPTION_ARG_FILENAME, &password_file,
       "The password of --user: the first line of FILE", "FILE"},
      {"mend-habits", 0, 0, G_OPTION_ARG_NONE, &mend,
       "Accept the filters of real clients' habits (no Dialect, tns1 unbound, 'quotes')", NULL},
      {"any-consumer", 0, 0, G_OPTION_ARG_NONE, &any_consumer,
       "Send Notify to any host, not only to the subscriber's", NULL},
      {"max-subscriptions", 0, 0, G_OPTION_ARG_INT, &max_subscriptions,
       "Most subscriptions at once (16)", "N"},
      {"max-queue", 0, 0, G_OPTION_ARG_INT, &max_queue,
       "Most messages waiting per subscription (100)", "N"},
      {"max-body", 0, 0, G_OPTION_ARG_INT, &max_body, "Most bytes of a request (65536)", "N"},
      {"max-termination", 0, 0, G_OPTION_ARG_INT, &max_termination,
       "Longest subscription, in seconds (3600)", "S"},
      {"max-pull-timeout", 0, 0, G_OPTION_ARG_INT, &max_pull_timeout,
       "Longest wait of a PullMessages, in seconds (60)", "S"},
      {"max-message-limit", 0, 0, G_OPTION_ARG_INT, &max_message_limit,
       "Most messages of one PullMessages response (100)", "N"},
      {NULL, 0, 0, 0, NULL, NULL, NULL}};
  g_autoptr(GOptionContext) context = g_option_context_new("- an ONVIF event service");
  g_option_context_add_main_entries(context, entries, NULL);
  g_autoptr(GError) error = NULL;
  if (!g_option_context_parse(context, &argc, &argv, &error)) {
    g_printerr("eventd: %s\n", error->message);
    return 2;
  }
  if (!limit_option("max-subscriptions", max_subscriptions, &config.max_subscriptions) ||
      !limit_option("max-queue", max_queue, &config.max_queue) ||
      !limit_option("max-body", max_body, &config.max_body_bytes) ||
      !limit_option("max-termination", max_termination, &config.max_termination_s) ||
      !limit_option("max-pull-timeout", max_pull_timeout, &config.max_pull_timeout_s) ||
      !limit_option("max-message-limit", max_message_limit, &config.max_message_limit))
    return 2;
  if (port < 0 || port > 65535 || interval < 1) {
    g_printerr("eventd: --port must be from 0 to 65535, --interval at least 1\n");
    return 2;
  }
  /* The password comes from a file, never from the command line, which other users see. */
  g_autofree char *password = NULL;
  if ((user == NULL) != (password_file == NULL)) {
    g_printerr("eventd: --user and --password-file go together\n");
    return 2;
  }
  if (password_file != NULL) {
    if (!g_file_get_contents(password_file, &password, NULL, &error)) {
      g_printerr("eventd: %s\n", error->message);
      return 2;
    }
    password[strcspn(password, "\r\n")] = '\0';
  }
  config.address = address != NULL ? address : "127.0.0.1";
  config.port = (guint)port;
  config.user = user;
  config.password = password;
  config.habits = mend ? WSE_HABIT_ALL : WSE_HABIT_NONE;
  config.any_consumer = any_consumer;

  g_autoptr(EvdTopicSet) topics = evd_topic_set_new();
  g_autoptr(GPtrArray) played = NULL;
  const gboolean from_stdin = g_strcmp0(events_path, "-") == 0;
  if (topics_path != NULL) {
    g_autoptr(GPtrArray) announced = load_events(topics_path, topics, &error);
    if (announced == NULL) {
      g_printerr("eventd: %s\n", error->message);
      return 2;
    }
  }
  if (events_path != NULL && !from_stdin) {
    played = load_events(events_path, topics, &error);
    if (played == NULL) {
      g_printerr("eventd: %s\n", error->message);
      return 2;
    }
  }

  g_autoptr(GMainLoop) loop = g_main_loop_new(NULL, FALSE);
  g_autoptr(EvdService) service = evd_service_new(&config, g_steal_pointer(&topics), &error);
  if (service == NULL) {
    g_printerr("eventd: %s\n", error->message);
    return 1;
  }
  printf("eventd: listening on %s\n", evd_service_get_url(service));
  fflush(stdout);

  Player player = {service, loop, played, 0, (guint)interval, 0, 0, 0};
  if (played != NULL)
    player.timer = g_timeout_add((guint)interval, play_next, &player);
  g_autoptr(GIOChannel) channel = NULL;
  if (from_stdin) {
    channel = g_io_channel_unix_new(0);
    player.watch = g_io_add_watch(channel, G_IO_IN | G_IO_HUP | G_IO_ERR, read_stdin, &player);
  }
  const guint term = g_unix_signal_add(SIGTERM, quit, loop);
  const guint interrupt = g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  g_source_remove(term);
  g_source_remove(interrupt);
  if (player.timer != 0)
    g_source_remove(player.timer);
  if (player.watch != 0)
    g_source_remove(player.watch);
  return 0;
}
