#include "topic/topic_filter.h"

WseTopicFilter *wse_topic_filter_new(const char *onvif_prefix, const char *vimo_prefix,
                                     const char *dialect, const char *expression)
{
  WseTopicFilter *entry = g_new0(WseTopicFilter, 1);
  entry->onvif_prefix = g_strdup(onvif_prefix);
  entry->vimo_prefix = g_strdup(vimo_prefix);
  entry->dialect = g_strdup(dialect);
  entry->expression = g_strdup(expression);
  return entry;
}

void wse_topic_filter_free(WseTopicFilter *entry)
{
  if (entry == nullptr)
    return;
  g_free(entry->onvif_prefix);
  g_free(entry->vimo_prefix);
  g_free(entry->dialect);
  g_free(entry->expression);
  g_clear_object(&entry->compiled);
  g_free(entry);
}
