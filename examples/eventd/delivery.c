/* SPDX-License-Identifier: MIT */
/* The way out of a subscription's queue: a pull point answers its waiting PullMessages, a
 * subscription with a consumer posts Notify to it. */
#include "service_private.h"

#include <string.h>

/* Moves up to limit messages of the queue, oldest first, to the end of body. */
static void take_messages(Subscription *sub, GString *body, guint limit)
{
  for (guint i = 0; i < limit && !g_queue_is_empty(&sub->messages); ++i) {
    char *message = g_queue_pop_head(&sub->messages);
    g_string_append(body, message);
    g_free(message);
  }
}

/* --- Pull points ------------------------------------------------------------------------ */

static void pull_finished(SoupServerMessage *msg, gpointer data)
{
  Subscription *sub = data;
  if (sub->pull == msg) {
    g_signal_handler_disconnect(msg, sub->pull_finished);
    g_clear_handle_id(&sub->pull_timer, g_source_remove);
    g_clear_object(&sub->pull);
  }
}

static char *pull_response(Subscription *sub, guint limit)
{
  const gint64 now = g_get_real_time();
  g_autofree char *current = evd_format_time(now);
  g_autofree char *termination = evd_format_time(sub->termination_us);
  GString *body = g_string_new(NULL);
  g_string_append_printf(body,
                         "<tev:PullMessagesResponse><tev:CurrentTime>%s</tev:CurrentTime>"
                         "<tev:TerminationTime>%s</tev:TerminationTime>",
                         current, termination);
  take_messages(sub, body, limit);
  g_string_append(body, "</tev:PullMessagesResponse>");
  return g_string_free(body, FALSE);
}

void evd_pull_answer(Subscription *sub)
{
  SoupServerMessage *msg = g_steal_pointer(&sub->pull);
  g_signal_handler_disconnect(msg, sub->pull_finished);
  g_clear_handle_id(&sub->pull_timer, g_source_remove);
  g_autofree char *body = pull_response(sub, sub->pull_limit);
  /* A waiting pull is always SOAP 1.2 or 1.1 as it came; the flag rides on the message. */
  evd_respond_body(msg, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(msg), "evd-soap11")), body);
  soup_server_message_unpause(msg);
  g_object_unref(msg);
}

static gboolean pull_timeout(gpointer data)
{
  Subscription *sub = data;
  sub->pull_timer = 0;
  evd_pull_answer(sub);
  return G_SOURCE_REMOVE;
}

void evd_pull(Subscription *sub, SoupServerMessage *msg, gboolean soap11, guint limit,
              gint64 timeout_us)
{
  /* The wait ends at the latest with the subscription, which answers it as it goes. */
  if (!g_queue_is_empty(&sub->messages) || timeout_us == 0) {
    g_autofree char *body = pull_response(sub, limit);
    evd_respond_body(msg, soap11, body);
    return;
  }
  /* One waiting pull per pull point: an earlier one is answered now. */
  if (sub->pull != NULL)
    evd_pull_answer(sub);
  sub->pull = g_object_ref(msg);
  sub->pull_limit = limit;
  g_object_set_data(G_OBJECT(msg), "evd-soap11", GINT_TO_POINTER(soap11));
  sub->pull_finished = g_signal_connect(msg, "finished", G_CALLBACK(pull_finished), sub);
  sub->pull_timer = g_timeout_add((guint)MAX(timeout_us / 1000, 1), pull_timeout, sub);
  soup_server_message_pause(msg);
}

/* --- Notify ----------------------------------------------------------------------------- */

typedef struct {
  EvdService *service;
  char *id;
} NotifyContext;

static void notify_next(Subscription *sub);

static void notify_done(GObject *source, GAsyncResult *result, gpointer data)
{
  NotifyContext *context = data;
  g_autoptr(GError) error = NULL;
  g_autoptr(GBytes) reply = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  Subscription *sub = NULL;
  if (error == NULL || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    sub = g_hash_table_lookup(context->service->subscriptions, context->id);
  if (sub != NULL) {
    if (error != NULL)
      g_message("subscription %s: Notify to %s failed, its messages are lost: %s", sub->id,
                sub->consumer, error->message);
    sub->posting = FALSE;
    notify_next(sub);
  }
  g_free(context->id);
  g_free(context);
}

/* One Notify at a time per consumer, with every message queued meanwhile. */
static void notify_next(Subscription *sub)
{
  if (sub->posting || g_queue_is_empty(&sub->messages))
    return;
  GString *body = g_string_new("<wsnt:Notify>");
  take_messages(sub, body, G_MAXUINT);
  g_string_append(body, "</wsnt:Notify>");
  g_autofree char *text = g_string_free(body, FALSE);
  char *envelope = evd_envelope(FALSE, text);
  g_autoptr(SoupMessage) msg = soup_message_new(SOUP_METHOD_POST, sub->consumer);
  if (msg == NULL) {
    g_free(envelope);
    return;
  }
  g_autoptr(GBytes) bytes = g_bytes_new_take(envelope, strlen(envelope));
  soup_message_set_request_body_from_bytes(msg, "application/soap+xml; charset=utf-8", bytes);
  NotifyContext *context = g_new0(NotifyContext, 1);
  context->service = sub->service;
  context->id = g_strdup(sub->id);
  sub->posting = TRUE;
  soup_session_send_and_read_async(sub->service->session, msg, G_PRIORITY_DEFAULT, NULL,
                                   notify_done, context);
}

void evd_deliver(Subscription *sub)
{
  if (sub->consumer != NULL)
    notify_next(sub);
  else if (sub->pull != NULL)
    evd_pull_answer(sub);
}
