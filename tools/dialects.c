/* SPDX-License-Identifier: MIT */
#include "dialects.h"

#include <wse.h>

#include "calls.h"

#include <string.h>

/* Two static tables pair short names with URIs and are scanned by exact, case-sensitive match. The
   name and URI lookups search one kind's table, while the label tries both, topics first, and
   returns a new string. */
typedef struct {
  const char *name;
  const char *uri;
} Dialect;

static const Dialect topic_dialects[] = {
    {"ConcreteSet", WSE_DIALECT_CONCRETE_SET},
    {"Concrete", WSE_DIALECT_CONCRETE},
};

static const Dialect content_dialects[] = {
    {"ItemFilter", WSE_DIALECT_ITEM_FILTER},
    {"urlencoded", WSE_DIALECT_ITEM_FILTER_URLENCODED},
};

static const Dialect *dialects_of(gboolean is_topic, size_t *count)
{
  *count = is_topic ? G_N_ELEMENTS(topic_dialects) : G_N_ELEMENTS(content_dialects);
  return is_topic ? topic_dialects : content_dialects;
}

/* An unmatched value comes back as the same pointer, so the result must not be freed and may live
   only as long as given. */
const char *wf_dialect_uri(gboolean is_topic, const char *given)
{
  size_t count = 0;
  const Dialect *dialects = dialects_of(is_topic, &count);
  for (size_t i = 0; i < count; ++i) {
    if (strcmp(given, dialects[i].name) == 0)
      return dialects[i].uri;
  }
  return given;
}

const char *wf_dialect_name(gboolean is_topic, const char *uri)
{
  size_t count = 0;
  const Dialect *dialects = dialects_of(is_topic, &count);
  for (size_t i = 0; i < count; ++i) {
    if (strcmp(uri, dialects[i].uri) == 0)
      return dialects[i].name;
  }
  return uri;
}

char *wf_dialect_label(const char *uri)
{
  if (uri == NULL)
    return g_strdup("no dialect");
  for (size_t i = 0; i < G_N_ELEMENTS(topic_dialects); ++i) {
    if (strcmp(uri, topic_dialects[i].uri) == 0)
      return g_strdup(topic_dialects[i].name);
  }
  for (size_t i = 0; i < G_N_ELEMENTS(content_dialects); ++i) {
    /* Relies on the order of content_dialects: index 0 gives "ItemFilter", index 1 "ItemFilter,
       URL-encoded". */
    if (strcmp(uri, content_dialects[i].uri) == 0)
      return g_strdup_printf("ItemFilter%s", i == 0 ? "" : ", URL-encoded");
  }
  /* An unknown URI may hold a newline, which escaping turns into \n so that the label stays on one
     line. */
  g_autofree char *escaped = wf_escape(uri);
  return g_strdup_printf("dialect %s", escaped);
}
