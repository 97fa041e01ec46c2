/* SPDX-License-Identifier: MIT */
#include "convert.h"

#include "platform_host.h"

#include "hints.h"

/* Puts entries into a library filter in array order and, for the calls, turns that filter into a
   subscription and then text. Results of the add functions are not looked at; a rejection shows
   only in wse_filter_to_subscription. */
WseFilter *wf_convert_filter(GPtrArray *entries, const WseLimits *limits)
{
  WseFilter *filter = wse_filter_new_with_limits(limits);
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    if (entry->is_topic)
      wse_filter_add_topic_expression(filter, entry->onvif_prefix, entry->vimo_prefix,
                                      entry->dialect, entry->text);
    else
      wse_filter_add_message_content(filter, entry->dialect, entry->text);
  }
  return filter;
}

char *wf_convert_calls(GPtrArray *entries)
{
  g_autoptr(WseFilter) filter = wf_convert_filter(entries, NULL);
  SubscribeExpression *subscription = NULL;
  if (!wse_filter_to_subscription(filter, &subscription, NULL))
    return NULL;
  char *calls = subscribe_expression_to_string(subscription);
  subscribe_expression_free(subscription);
  /* NULL already means rejected entries, so a subscription that yields no string gives an empty
     one. */
  return calls != NULL ? calls : g_strdup("");
}
