/* SPDX-License-Identifier: MIT */
/* Subscriptions: making and ending them, and offering each event to them, whose platform
 * subscription and serializer decide what goes into each one's queue. */
#include "service_private.h"

#include "platform_host.h"
#include "wse.h"

Subscription *evd_subscription_add(EvdService *service, const char *base, const char *id,
                                   SubscribeExpression *expression, const char *url_params,
                                   gint64 termination_us)
{
  Subscription *sub = g_new0(Subscription, 1);
  sub->service = service;
  sub->id = id != NULL ? g_strdup(id) : g_strdup_printf("%u", ++service->next_id);
  sub->address = g_strdup_printf("%s" EVD_SUBSCRIPTION_PATH "%s?%s", base, sub->id, url_params);
  sub->expression = expression;
  sub->serializer = wse_event_serializer_new();
  sub->termination_us = termination_us;
  g_queue_init(&sub->messages);
  g_hash_table_replace(service->subscriptions, sub->id, sub);
  return sub;
}

gboolean evd_subscriptions_full(EvdService *service)
{
  return g_hash_table_size(service->subscriptions) >= service->config.max_subscriptions;
}

void evd_subscription_free(gpointer data)
{
  Subscription *sub = data;
  /* A waiting PullMessages is answered with what there is: nothing, as the subscription ends. */
  if (sub->pull != NULL)
    evd_pull_answer(sub);
  g_queue_clear_full(&sub->messages, g_free);
  wse_event_serializer_free(sub->serializer);
  subscribe_expression_free(sub->expression);
  g_free(sub->consumer);
  g_free(sub->address);
  g_free(sub->id);
  g_free(sub);
}

gboolean evd_subscriptions_sweep(gpointer data)
{
  EvdService *service = data;
  const gint64 now = g_get_real_time();
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init(&iter, service->subscriptions);
  while (g_hash_table_iter_next(&iter, NULL, &value)) {
    if (((Subscription *)value)->termination_us <= now)
      g_hash_table_iter_remove(&iter);
  }
  return G_SOURCE_CONTINUE;
}

static const char *verdict_operation(WsePropertyResult verdict)
{
  switch (verdict) {
  case WSE_PROPERTY_INITIALIZED:
    return "Initialized";
  case WSE_PROPERTY_CHANGED:
    return "Changed";
  case WSE_PROPERTY_DELETED:
    return "Deleted";
  default:
    return NULL;
  }
}

/* Queues the notification of event; past the bound the oldest message goes, and the log says
 * so. */
static void enqueue(Subscription *sub, Event *event, const char *operation)
{
  EvdService *service = sub->service;
  const gint64 now = g_get_real_time();
  g_autofree char *topic = wse_event_get_topic(event);
  g_autofree char *message = evd_event_message(event, operation, now);
  g_autofree char *address = evd_escape(sub->address);
  g_autofree char *topic_text = evd_escape(topic);
  g_autofree char *producer = NULL;
  if (service->producer != NULL) {
    g_autofree char *escaped = evd_escape(service->producer);
    producer = g_strdup_printf("<wsnt:ProducerReference><wsa:Address>%s</wsa:Address>"
                               "</wsnt:ProducerReference>",
                               escaped);
  }
  char *notification = g_strdup_printf(
      "<wsnt:NotificationMessage><wsnt:SubscriptionReference><wsa:Address>%s</wsa:Address>"
      "</wsnt:SubscriptionReference><wsnt:Topic Dialect=\"" WSE_DIALECT_CONCRETE_SET "\">%s"
      "</wsnt:Topic>%s<wsnt:Message>%s</wsnt:Message></wsnt:NotificationMessage>",
      address, topic_text, producer != NULL ? producer : "", message);
  if (g_queue_get_length(&sub->messages) >= service->config.max_queue) {
    g_free(g_queue_pop_head(&sub->messages));
    if (sub->dropped++ == 0 || sub->dropped % 100 == 0)
      g_message("subscription %s: its queue holds %u messages; the oldest was dropped (%u so "
                "far)",
                sub->id, service->config.max_queue, sub->dropped);
  }
  g_queue_push_tail(&sub->messages, notification);
}

/* Decides for one subscription: its platform subscription, then its serializer. */
static gboolean offer(Subscription *sub, Event *event)
{
  if (!subscribe_expression_matches(sub->expression, event))
    return FALSE;
  const WsePropertyResult verdict = wse_event_serializer_handle_property(sub->serializer, event);
  if (!wse_property_result_must_send(verdict))
    return FALSE;
  enqueue(sub, event, verdict_operation(verdict));
  return TRUE;
}

void evd_subscription_synchronize(Subscription *sub)
{
  wse_event_serializer_reset_properties(sub->serializer);
  GPtrArray *states = evd_states_list(sub->service->states);
  for (guint i = 0; i < states->len; ++i)
    offer(sub, g_ptr_array_index(states, i));
  evd_deliver(sub);
}

guint evd_service_post_event(EvdService *service, Event *event)
{
  evd_states_update(service->states, event);
  guint sent = 0;
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init(&iter, service->subscriptions);
  while (g_hash_table_iter_next(&iter, NULL, &value)) {
    if (offer(value, event)) {
      ++sent;
      evd_deliver(value);
    }
  }
  return sent;
}
