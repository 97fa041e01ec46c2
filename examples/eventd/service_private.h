/* SPDX-License-Identifier: MIT */
/* What the files of the service share: its state, a subscription, a request on its way, and the
 * calls between them. The arrows run one way: service.c (the server) routes to operations.c,
 * which makes and reads subscriptions (subscription.c), whose messages leave through
 * delivery.c; what answers a request does so through response.c. */
#ifndef EVD_SERVICE_PRIVATE_H
#define EVD_SERVICE_PRIVATE_H

#include <glib.h>
#include <libsoup/soup.h>

#include "events.h"
#include "platform_event.h"
#include "service.h"
#include "soap.h"

G_BEGIN_DECLS

#define EVD_DEVICE_PATH "/onvif/device_service"
#define EVD_EVENT_PATH "/onvif/event_service"
#define EVD_SUBSCRIPTION_PATH "/onvif/subscription/"

struct _EvdService {
  EvdConfig config;
  SoupServer *server;
  SoupSession *session; /* for Notify */
  char *url;
  char *base;     /* http://address:port, as the clients reach the service */
  char *producer; /* the producer reference, or NULL without the discovery UUID file */
  EvdTopicSet *topics;
  EvdStates *states;
  GHashTable *subscriptions; /* id -> Subscription */
  GHashTable *nonces;        /* the UsernameToken nonces of the clock window */
  guint sweep;
  guint next_id;
};

typedef struct {
  EvdService *service;
  char *id;
  char *address;  /* the SubscriptionReference, its filter in the query */
  char *consumer; /* NULL for a pull point */
  SubscribeExpression *expression;
  WseEventSerializer *serializer;
  GQueue messages; /* wsnt:NotificationMessage elements (char *) */
  guint dropped;
  gint64 termination_us;
  SoupServerMessage *pull; /* a PullMessages waiting for messages, paused */
  gulong pull_finished;
  guint pull_timer;
  guint pull_limit;
  gboolean posting; /* a Notify is on its way */
} Subscription;

/* One request, from its routing to its answer; everything in it is borrowed. */
typedef struct {
  EvdService *service;
  SoupServerMessage *msg;
  EvdRequest request;
  const char *path;
  const char *query;
  const char *peer;
  const char *base; /* http://host:port as this client reaches the service */
} Call;

/* response.c: a request's answer, SOAP 1.1 or 1.2 as it came. */
void evd_respond_body(SoupServerMessage *msg, gboolean soap11, const char *body);
/* Answers with fault, which is then cleared. */
void evd_respond_fault(SoupServerMessage *msg, gboolean soap11, EvdFault *fault);
void evd_respond_new_fault(SoupServerMessage *msg, gboolean soap11, gboolean receiver,
                           const char *subcode, const char *detail, const char *reason);

/* operations.c: a request to the device or event service's address, and one to a
 * subscription's address. */
void evd_answer_service_operation(Call *call);
void evd_answer_subscription_operation(Call *call);

/* subscription.c: subscriptions, each with its queue of messages. */
/* A new subscription (id NULL: the next free one) in the service's table, which owns it. */
Subscription *evd_subscription_add(EvdService *service, const char *base, const char *id,
                                   SubscribeExpression *expression, const char *url_params,
                                   gint64 termination_us);
/* Whether the service has its most subscriptions. */
gboolean evd_subscriptions_full(EvdService *service);
/* The table's destroy function: a waiting PullMessages is answered first. */
void evd_subscription_free(gpointer sub);
/* The current state of every property instance the subscription selects, as new: what a
 * subscriber receives first and after SetSynchronizationPoint. */
void evd_subscription_synchronize(Subscription *sub);
/* A timeout source (data: the service) that ends the subscriptions past their time. */
gboolean evd_subscriptions_sweep(gpointer service);

/* delivery.c: the way out of a subscription's queue. */
/* Hands what the queue holds on: in a Notify to the consumer, or to a waiting PullMessages. */
void evd_deliver(Subscription *sub);
/* Answers msg with at most limit messages, now when the queue holds some or timeout_us is 0,
 * else when messages come or timeout_us has passed. */
void evd_pull(Subscription *sub, SoupServerMessage *msg, gboolean soap11, guint limit,
              gint64 timeout_us);
/* Answers the waiting PullMessages now, with what the queue holds up to its limit. */
void evd_pull_answer(Subscription *sub);

G_END_DECLS

#endif /* EVD_SERVICE_PRIVATE_H */
