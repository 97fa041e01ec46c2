/* SPDX-License-Identifier: MIT */
/* A daemon's check of the filters that clients send, against any platform: wse.h alone, none of
 * the host stand-in's extras, so that it builds against a device's SDK too.
 * Build: cc -std=c99 check-filter.c $(pkg-config --cflags --libs wse) -o check-filter */
#include <wse.h>

#include <stdio.h>

/* Prints the URL parameters of a filter that converts, or the fault that the daemon answers for
 * one that does not. On a device, an accepted filter is converted once more with a location for
 * the subscription, which goes to the platform's own subscribe call. */
static gboolean check(const char *topic, const char *content)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  g_autoptr(GError) error = NULL;
  g_autofree char *url_params = NULL;

  wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", WSE_DIALECT_CONCRETE_SET, topic);
  if (content != NULL)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content);
  /* Without a location for the subscription the conversion checks the filter, and makes no
   * platform call. */
  if (!wse_filter_to_subscription(filter, NULL, &error) ||
      !wse_filter_to_url_params(filter, &url_params, &error)) {
    printf("fault wsnt:%s: %s (code %d)\n", wse_error_to_fault(error), error->message, error->code);
    return FALSE;
  }
  printf("%s\n", url_params);
  return TRUE;
}

int main(void)
{
  gboolean accepted =
      check("tns1:VideoSource/MotionAlarm", "boolean(//SimpleItem[@Name=\"Source\"])");
  gboolean rejected = !check("tns1:VideoSource/ Motion", NULL);
  return accepted && rejected ? 0 : 1;
}
