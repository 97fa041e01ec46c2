/* SPDX-License-Identifier: MIT */
/* eventd: an ONVIF event service on the library, an example to copy from (README.md). The
 * command line: the options checked and made a configuration, then the service run. */
#include "events.h"
#include "player.h"
#include "service.h"

#include <glib-unix.h>
#include <stdio.h>
#include <string.h>

/* The signal's source stays: main removes both after the loop, whatever ended it. */
static gboolean quit(gpointer data)
{
  g_main_loop_quit(data);
  return G_SOURCE_CONTINUE;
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
    g_autoptr(GPtrArray) announced = evd_player_load(topics_path, topics, &error);
    if (announced == NULL) {
      g_printerr("eventd: %s\n", error->message);
      return 2;
    }
  }
  if (events_path != NULL && !from_stdin) {
    played = evd_player_load(events_path, topics, &error);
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

  EvdPlayer *player =
      evd_player_new(service, loop, g_steal_pointer(&played), (guint)interval, from_stdin);
  const guint term = g_unix_signal_add(SIGTERM, quit, loop);
  const guint interrupt = g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  g_source_remove(term);
  g_source_remove(interrupt);
  evd_player_free(player);
  return 0;
}
