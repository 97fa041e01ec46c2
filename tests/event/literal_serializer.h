/* SPDX-License-Identifier: MIT */
// The property event serializer written out the plain way: one list, walked from the newest
// copy, the topic-key pattern compiled for every copy examined. It is the reference that the
// indexed serializer must agree with, and the baseline of its benchmark. An item is compared
// with the stored copy's item of the same key; where a key repeats, with the copy's item of
// that key that comes in the same place among the items of that key (for distinct keys, the
// one item of the key), so that an event always matches its own copy.
#ifndef WSE_TESTS_EVENT_LITERAL_SERIALIZER_H
#define WSE_TESTS_EVENT_LITERAL_SERIALIZER_H

#include "wse.h"

#include <glib.h>

namespace wse_test {

struct LiteralSerializer {
  GList *properties = nullptr;

  LiteralSerializer() = default;
  LiteralSerializer(const LiteralSerializer &) = delete;
  LiteralSerializer &operator=(const LiteralSerializer &) = delete;
  ~LiteralSerializer() { reset(); }

  void reset()
  {
    if (properties == nullptr)
      return;
    for (GList *node = properties; node != nullptr; node = node->next)
      event_free(static_cast<Event *>(node->data));
    g_list_free(properties);
    properties = nullptr;
  }

  // The index of the n-th item (from 0) of key in event, or -1.
  static int nth_index(Event *event, const char *key, int n)
  {
    for (int j = 0; j < event_get_key_count(event); ++j)
      if (g_strcmp0(event_get_key_at(event, j), key) == 0 && n-- == 0)
        return j;
    return -1;
  }

  static bool matches(Event *event, Event *stored)
  {
    GError *error = nullptr;
    GRegex *pattern =
        g_regex_new("^topic[0-9][0-9]?$", GRegexCompileFlags(0), GRegexMatchFlags(0), &error);
    if (pattern == nullptr) {
      g_clear_error(&error);
      return false;
    }
    bool result = true;
    int count = event_get_key_count(event);
    if (count != event_get_key_count(stored)) {
      result = false;
    } else {
      for (int i = 0; i < count; ++i) {
        const char *key = event_get_key_at(event, i);
        int earlier = 0;
        for (int e = 0; e < i; ++e)
          earlier += g_strcmp0(event_get_key_at(event, e), key) == 0;
        int j = nth_index(stored, key, earlier);
        if (j == -1 ||
            g_strcmp0(event_get_name_space_at(event, i), event_get_name_space_at(stored, j)) != 0) {
          result = false;
          break;
        }
        int data = event_has_tag_at(event, i, "onvif-data");
        int key_tag = event_has_tag_at(event, i, "onvif-key");
        int source = event_has_tag_at(event, i, "onvif-source");
        if (data != event_has_tag_at(stored, j, "onvif-data") ||
            key_tag != event_has_tag_at(stored, j, "onvif-key") ||
            source != event_has_tag_at(stored, j, "onvif-source")) {
          result = false;
          break;
        }
        if ((key_tag || source ||
             (key != nullptr && g_regex_match(pattern, key, GRegexMatchFlags(0), nullptr))) &&
            g_strcmp0(event_get_value_at(event, i), event_get_value_at(stored, j)) != 0) {
          result = false;
          break;
        }
      }
    }
    g_regex_unref(pattern);
    return result;
  }

  WsePropertyResult handle_property(Event *event)
  {
    if (event_is_internal(event))
      return WSE_PROPERTY_IGNORE;
    if (!event_is_property(event))
      return WSE_PROPERTY_NOT_PROPERTY;
    GList *found = nullptr;
    for (GList *node = properties; node != nullptr; node = node->next) {
      if (matches(event, static_cast<Event *>(node->data))) {
        found = node;
        break;
      }
    }
    bool deletes = event_has_tag(event, "onvif-delete");
    if (found == nullptr) {
      if (deletes)
        return WSE_PROPERTY_IGNORE;
      properties = g_list_prepend(properties, event_copy(event));
      return WSE_PROPERTY_INITIALIZED;
    }
    Event *stored = static_cast<Event *>(found->data);
    if (deletes) {
      properties = g_list_delete_link(properties, found);
      event_free(stored);
      return WSE_PROPERTY_DELETED;
    }
    if (inspectable_is_equal(event_get_inspectable(event), event_get_inspectable(stored)))
      return WSE_PROPERTY_IGNORE;
    properties = g_list_delete_link(properties, found);
    event_free(stored);
    properties = g_list_prepend(properties, event_copy(event));
    return WSE_PROPERTY_CHANGED;
  }

  void remove_from_list(Event *event)
  {
    for (GList *node = properties; node != nullptr; node = node->next) {
      Event *stored = static_cast<Event *>(node->data);
      if (event_get_global_id(stored) == event_get_global_id(event)) {
        properties = g_list_delete_link(properties, node);
        event_free(stored);
        return;
      }
    }
  }
};

} // namespace wse_test

#endif
