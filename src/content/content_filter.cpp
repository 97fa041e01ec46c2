#include "content/content_filter.h"

WseContentFilter *wse_content_filter_new(const char *dialect, const char *text)
{
  WseContentFilter *entry = g_new0(WseContentFilter, 1);
  entry->dialect = g_strdup(dialect);
  entry->text = g_strdup(text);
  return entry;
}

void wse_content_filter_free(WseContentFilter *entry)
{
  if (entry == nullptr)
    return;
  g_free(entry->dialect);
  g_free(entry->text);
  g_clear_object(&entry->compiled);
  g_free(entry);
}
