/* SPDX-License-Identifier: MIT */
/* The event service over HTTP: the device and event services' operations, subscriptions, their
 * pull points and Notify messages, within the limits of its configuration. */
#ifndef EVD_SERVICE_H
#define EVD_SERVICE_H

#include <glib.h>

#include "events.h"
#include "platform_event.h"
#include "wse.h"

G_BEGIN_DECLS

/* Each limit is documented in README.md, with what happens past it. */
typedef struct {
  const char *address;   /* the address to listen on: "127.0.0.1" unless told otherwise */
  guint port;            /* 0: any free port */
  const char *user;      /* with password: every request but GetSystemDateAndTime needs a */
  const char *password;  /* UsernameToken digest; NULL: none is asked */
  WseHabits habits;      /* the clients' habits that filters are mended of (filter.h) */
  gboolean any_consumer; /* Notify to any host, not only the subscriber's own */
  guint max_body_bytes;
  guint max_subscriptions;
  guint max_queue;
  guint max_termination_s;
  guint default_termination_s;
  guint max_pull_timeout_s;
  guint max_message_limit;
  guint max_states;
  guint max_clock_skew_s;
} EvdConfig;

/* The defaults of every limit. */
void evd_config_init(EvdConfig *config);

typedef struct _EvdService EvdService;

/* Listens as configured, on the thread-default main context. Takes topics. */
EvdService *evd_service_new(const EvdConfig *config, EvdTopicSet *topics, GError **error);
void evd_service_free(EvdService *service);
/* The device service's address, such as "http://127.0.0.1:8080/onvif/device_service". */
const char *evd_service_get_url(EvdService *service);
/* Hands event to every subscription whose platform subscription it matches and whose
 * serializer says it must be sent; returns how many got it. */
guint evd_service_post_event(EvdService *service, Event *event);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(EvdService, evd_service_free)

G_END_DECLS

#endif /* EVD_SERVICE_H */
