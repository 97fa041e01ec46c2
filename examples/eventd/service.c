/* SPDX-License-Identifier: MIT */
/* The HTTP server: listening, the limits checked before a body is read, and each request routed
 * by its address to the operations. */
#include "service_private.h"

#include "wse.h"

#include <string.h>

void evd_config_init(EvdConfig *config)
{
  memset(config, 0, sizeof *config);
  config->address = "127.0.0.1";
  config->port = 8080;
  config->max_body_bytes = 64 * 1024;
  config->max_subscriptions = 16;
  config->max_queue = 100;
  config->max_termination_s = 3600;
  config->default_termination_s = 60;
  config->max_pull_timeout_s = 60;
  config->max_message_limit = 100;
  config->max_states = 1024;
  config->max_clock_skew_s = 300;
}

/* Listening on every interface, the service is reached at whatever address the client used:
 * its Host header, when that is a plain host and port. */
static char *base_of(EvdService *service, SoupServerMessage *msg)
{
  const char *any = service->config.address;
  if (strcmp(any, "0.0.0.0") != 0 && strcmp(any, "::") != 0)
    return g_strdup(service->base);
  const char *host =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
  if (host == NULL || *host == '\0' || strlen(host) > 255 ||
      strspn(host, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:[]") !=
          strlen(host))
    return g_strdup(service->base);
  return g_strconcat("http://", host, NULL);
}

static void handle(SoupServer *server, SoupServerMessage *msg, const char *path, GHashTable *query,
                   gpointer data)
{
  (void)server;
  (void)query;
  EvdService *service = data;
  if (soup_server_message_get_method(msg) != SOUP_METHOD_POST) {
    soup_server_message_set_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, NULL);
    return;
  }
  const gboolean subscription = g_str_has_prefix(path, EVD_SUBSCRIPTION_PATH);
  if (!subscription && strcmp(path, EVD_DEVICE_PATH) != 0 && strcmp(path, EVD_EVENT_PATH) != 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, NULL);
    return;
  }
  g_autofree char *base = base_of(service, msg);
  Call call = {service,
               msg,
               {0},
               path,
               g_uri_get_query(soup_server_message_get_uri(msg)),
               soup_server_message_get_remote_host(msg),
               base};
  SoupMessageBody *body = soup_server_message_get_request_body(msg);
  g_autoptr(GBytes) bytes = soup_message_body_flatten(body);
  gsize length = 0;
  const char *text = g_bytes_get_data(bytes, &length);
  EvdFault fault = {0};
  if (!evd_request_parse(text, length, &call.request, &fault)) {
    evd_respond_fault(msg, call.request.soap11, &fault);
  } else if (service->config.user != NULL &&
             !evd_node_is(call.request.operation, EVD_NS_TDS, "GetSystemDateAndTime") &&
             !evd_check_username_token(&call.request, service->config.user,
                                       service->config.password, g_get_real_time(),
                                       service->config.max_clock_skew_s, service->nonces,
                                       4 * service->config.max_subscriptions + 64, &fault)) {
    evd_respond_fault(msg, call.request.soap11, &fault);
  } else if (subscription) {
    evd_answer_subscription_operation(&call);
  } else {
    evd_answer_service_operation(&call);
  }
  evd_request_clear(&call.request);
}

/* Before the body is read: a body past the bound, or of unknown length, is not read at all. */
static void early(SoupServer *server, SoupServerMessage *msg, const char *path, GHashTable *query,
                  gpointer data)
{
  (void)server;
  (void)path;
  (void)query;
  EvdService *service = data;
  SoupMessageHeaders *headers = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH &&
      soup_server_message_get_method(msg) == SOUP_METHOD_POST)
    soup_server_message_set_status(msg, SOUP_STATUS_LENGTH_REQUIRED, NULL);
  else if (soup_message_headers_get_content_length(headers) > service->config.max_body_bytes)
    soup_server_message_set_status(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, NULL);
}

EvdService *evd_service_new(const EvdConfig *config, EvdTopicSet *topics, GError **error)
{
  g_autoptr(EvdService) service = g_new0(EvdService, 1);
  service->config = *config;
  service->topics = topics;
  service->states = evd_states_new(config->max_states);
  service->subscriptions =
      g_hash_table_new_full(g_str_hash, g_str_equal, NULL, evd_subscription_free);
  service->nonces = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  service->producer = wse_event_get_producer_reference();
  service->server = soup_server_new("server-header", "eventd", NULL);
  service->session = soup_session_new_with_options("timeout", 10, "max-conns", 8, NULL);
  soup_server_add_early_handler(service->server, NULL, early, service, NULL);
  soup_server_add_handler(service->server, NULL, handle, service, NULL);
  g_autoptr(GInetAddress) inet = g_inet_address_new_from_string(config->address);
  if (inet == NULL) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                "'%s' is no IP address to listen on", config->address);
    return NULL;
  }
  g_autoptr(GSocketAddress) where = g_inet_socket_address_new(inet, (guint16)config->port);
  if (!soup_server_listen(service->server, where, 0, error))
    return NULL;
  GSList *uris = soup_server_get_uris(service->server);
  GUri *uri = uris->data;
  const gboolean v6 = g_inet_address_get_family(inet) == G_SOCKET_FAMILY_IPV6;
  service->base =
      g_strdup_printf(v6 ? "http://[%s]:%d" : "http://%s:%d", config->address, g_uri_get_port(uri));
  g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);
  service->url = g_strconcat(service->base, EVD_DEVICE_PATH, NULL);
  service->sweep = g_timeout_add_seconds(1, evd_subscriptions_sweep, service);
  return g_steal_pointer(&service);
}

void evd_service_free(EvdService *service)
{
  g_clear_handle_id(&service->sweep, g_source_remove);
  g_clear_pointer(&service->subscriptions, g_hash_table_unref);
  if (service->server != NULL)
    soup_server_disconnect(service->server);
  g_clear_object(&service->server);
  if (service->session != NULL)
    soup_session_abort(service->session);
  g_clear_object(&service->session);
  g_clear_pointer(&service->nonces, g_hash_table_unref);
  g_clear_pointer(&service->states, evd_states_free);
  g_clear_pointer(&service->topics, evd_topic_set_free);
  g_free(service->producer);
  g_free(service->base);
  g_free(service->url);
  g_free(service);
}

const char *evd_service_get_url(EvdService *service)
{
  return service->url;
}
