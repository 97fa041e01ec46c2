/* SPDX-License-Identifier: MIT */
/* The filter of one subscribe request becomes a platform subscription expression.
 * Build: cc -std=c99 subscribe.c $(pkg-config --cflags --libs wse) -o subscribe */
#include <wse.h>
#include <platform_host.h> /* the host stand-in's event builders and matcher */

#include <stdio.h>

int main(void)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  g_autoptr(GError) error = NULL;
  g_autofree char *url_params = NULL;
  SubscribeExpression *subscription = NULL;

  /* As the request has them: the prefixes it binds to the ONVIF and the vendor topic name
   * spaces, each expression with its dialect. */
  wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", WSE_DIALECT_CONCRETE_SET,
                                  "tns1:VideoSource/MotionAlarm|tns1:Device/Trigger//.");
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER,
                                 "boolean(//SimpleItem[@Name=\"Source\" and @Value=\"1\"])");

  if (!wse_filter_to_subscription(filter, &subscription, &error) ||
      !wse_filter_to_url_params(filter, &url_params, &error)) {
    fprintf(stderr, "subscribe: %s (code %d)\n", error->message, error->code);
    if (subscription != NULL)
      subscribe_expression_free(subscription);
    return 1;
  }
  printf("%s\n", url_params);

  /* On a device the subscription goes to the platform's subscribe call, and events arrive
   * from the platform; here the host stand-in builds one and tells whether it matches. */
  Event *event = event_new();
  event_add_item(event, "topic0", "VideoSource", "tns1");
  event_add_item(event, "topic1", "MotionAlarm", "tns1");
  event_add_item(event, "Source", "1", NULL);
  g_autofree char *topic = wse_event_get_topic(event);
  printf("%s: %s\n", topic,
         subscribe_expression_matches(subscription, event) ? "match" : "no match");
  event_free(event);
  subscribe_expression_free(subscription);

  /* A client's mistake is a GError in the WSE_ERROR domain. */
  g_autoptr(WseFilter) bad = wse_filter_new();
  wse_filter_add_topic_expression(bad, "tns1", NULL, WSE_DIALECT_CONCRETE_SET,
                                  "tns1:VideoSource/ Motion");
  if (!wse_filter_to_subscription(bad, NULL, &error))
    printf("rejected: %s (code %d)\n", error->message, error->code);
  return 0;
}
