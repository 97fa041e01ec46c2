/* SPDX-License-Identifier: MIT */
#include "events.h"

#include "event_file.h"
#include "platform_host.h"
#include "soap.h"

#include <string.h>

static gboolean is_topic_level(const char *key)
{
  return g_str_has_prefix(key, "topic") && key[5] != '\0' &&
         strspn(key + 5, "0123456789") == strlen(key + 5);
}

Event *evd_event_parse(const char *line, const char *name, GError **error)
{
  const char *text = line;
  while (g_ascii_isspace(*text))
    ++text;
  const gboolean deletion = g_str_has_prefix(text, "delete ");
  if (deletion)
    text += strlen("delete ");
  g_autoptr(GPtrArray) parsed = wf_event_file_parse(text, strlen(text), name, error);
  if (parsed == NULL || parsed->len == 0)
    return NULL;
  Event *event = wf_event_build(g_ptr_array_index(parsed, 0));
  event_set_property(event, 1);
  int last = -1;
  for (int i = 0; i < event_get_key_count(event); ++i) {
    if (!is_topic_level(event_get_key_at(event, i)))
      last = i;
  }
  for (int i = 0; i < event_get_key_count(event); ++i) {
    if (!is_topic_level(event_get_key_at(event, i)))
      event_add_tag_at(event, i, i == last ? "onvif-data" : "onvif-source");
  }
  if (deletion)
    event_add_tag(event, "onvif-delete");
  return event;
}

static void append_items(GString *out, Event *event, const char *tag, const char *element)
{
  gboolean open = FALSE;
  for (int i = 0; i < event_get_key_count(event); ++i) {
    if (!event_has_tag_at(event, i, tag))
      continue;
    if (!open)
      g_string_append_printf(out, "<tt:%s>", element);
    open = TRUE;
    g_autofree char *key = evd_escape(event_get_key_at(event, i));
    g_autofree char *value = evd_escape(event_get_value_at(event, i));
    g_string_append_printf(out, "<tt:SimpleItem Name=\"%s\" Value=\"%s\"/>", key, value);
  }
  if (open)
    g_string_append_printf(out, "</tt:%s>", element);
}

char *evd_event_message(Event *event, const char *property_operation, gint64 now_us)
{
  g_autofree char *now = evd_format_time(now_us);
  GString *out = g_string_new(NULL);
  g_string_append_printf(out, "<tt:Message UtcTime=\"%s\"", now);
  if (property_operation != NULL)
    g_string_append_printf(out, " PropertyOperation=\"%s\"", property_operation);
  g_string_append_c(out, '>');
  append_items(out, event, "onvif-source", "Source");
  append_items(out, event, "onvif-data", "Data");
  g_string_append(out, "</tt:Message>");
  return g_string_free(out, FALSE);
}

/* The topic tree: each node a level, its data the level's prefix:name and, for a topic that
 * events were seen on, the description of their message. */
typedef struct {
  char *name; /* prefix:name */
  char *description;
} Level;

struct _EvdTopicSet {
  GNode *root;
};

EvdTopicSet *evd_topic_set_new(void)
{
  EvdTopicSet *set = g_new0(EvdTopicSet, 1);
  set->root = g_node_new(NULL);
  return set;
}

static gboolean free_level(GNode *node, gpointer data)
{
  (void)data;
  Level *level = node->data;
  if (level != NULL) {
    g_free(level->name);
    g_free(level->description);
    g_free(level);
  }
  return FALSE;
}

void evd_topic_set_free(EvdTopicSet *set)
{
  g_node_traverse(set->root, G_IN_ORDER, G_TRAVERSE_ALL, -1, free_level, NULL);
  g_node_destroy(set->root);
  g_free(set);
}

static void describe_items(GString *out, Event *event, const char *tag, const char *element)
{
  g_string_append_printf(out, "<tt:%s>", element);
  for (int i = 0; i < event_get_key_count(event); ++i) {
    if (!event_has_tag_at(event, i, tag))
      continue;
    g_autofree char *key = evd_escape(event_get_key_at(event, i));
    g_string_append_printf(out, "<tt:SimpleItemDescription Name=\"%s\" Type=\"xs:string\"/>", key);
  }
  g_string_append_printf(out, "</tt:%s>", element);
}

void evd_topic_set_add(EvdTopicSet *set, Event *event)
{
  GNode *node = set->root;
  for (int depth = 0; depth < 100; ++depth) {
    g_autofree char *key = g_strdup_printf("topic%d", depth);
    const char *value = event_get_value(event, key);
    if (value == NULL)
      break;
    const char *prefix = event_get_name_space(event, key);
    g_autofree char *name = g_strdup_printf("%s:%s", prefix != NULL ? prefix : "tns1", value);
    GNode *child = node->children;
    while (child != NULL && strcmp(((Level *)child->data)->name, name) != 0)
      child = child->next;
    if (child == NULL) {
      Level *level = g_new0(Level, 1);
      level->name = g_steal_pointer(&name);
      child = g_node_append_data(node, level);
    }
    node = child;
  }
  Level *topic = node->data;
  if (topic == NULL || topic->description != NULL)
    return;
  GString *out = g_string_new("<tt:MessageDescription IsProperty=\"true\">");
  describe_items(out, event, "onvif-source", "Source");
  describe_items(out, event, "onvif-data", "Data");
  g_string_append(out, "</tt:MessageDescription>");
  topic->description = g_string_free(out, FALSE);
}

static void level_xml(GString *out, GNode *node)
{
  const Level *level = node->data;
  g_autofree char *name = evd_escape(level->name);
  g_string_append_printf(out, "<%s%s>", name,
                         level->description != NULL ? " wstop:topic=\"true\"" : "");
  if (level->description != NULL)
    g_string_append(out, level->description);
  for (GNode *child = node->children; child != NULL; child = child->next)
    level_xml(out, child);
  g_string_append_printf(out, "</%s>", name);
}

char *evd_topic_set_xml(const EvdTopicSet *set)
{
  GString *out = g_string_new("<wstop:TopicSet>");
  for (GNode *child = set->root->children; child != NULL; child = child->next)
    level_xml(out, child);
  g_string_append(out, "</wstop:TopicSet>");
  return g_string_free(out, FALSE);
}

/* A property instance is named by its topic and source values; the data is its state. */
static char *instance_of(Event *event)
{
  GString *name = g_string_new(NULL);
  for (int i = 0; i < event_get_key_count(event); ++i) {
    if (event_has_tag_at(event, i, "onvif-data"))
      continue;
    const char *value = event_get_value_at(event, i);
    g_string_append_printf(name, "%s=%s\n", event_get_key_at(event, i), value ? value : "");
  }
  return g_string_free(name, FALSE);
}

struct _EvdStates {
  guint max;
  GPtrArray *events; /* Event *, oldest first */
  GPtrArray *names;  /* their instances, in step */
};

EvdStates *evd_states_new(guint max)
{
  EvdStates *states = g_new0(EvdStates, 1);
  states->max = max;
  states->events = g_ptr_array_new_with_free_func((GDestroyNotify)event_free);
  states->names = g_ptr_array_new_with_free_func(g_free);
  return states;
}

void evd_states_free(EvdStates *states)
{
  g_ptr_array_unref(states->events);
  g_ptr_array_unref(states->names);
  g_free(states);
}

void evd_states_update(EvdStates *states, Event *event)
{
  g_autofree char *name = instance_of(event);
  for (guint i = 0; i < states->names->len; ++i) {
    if (strcmp(g_ptr_array_index(states->names, i), name) == 0) {
      g_ptr_array_remove_index(states->events, i);
      g_ptr_array_remove_index(states->names, i);
      break;
    }
  }
  if (event_has_tag(event, "onvif-delete"))
    return;
  if (states->events->len >= states->max) {
    g_ptr_array_remove_index(states->events, 0);
    g_ptr_array_remove_index(states->names, 0);
  }
  g_ptr_array_add(states->events, event_copy(event));
  g_ptr_array_add(states->names, g_steal_pointer(&name));
}

GPtrArray *evd_states_list(EvdStates *states)
{
  return states->events;
}
