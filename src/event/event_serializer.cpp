#include "event/event_serializer.h"

#include "event/property_match.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The stored copies stay one list, newest first, because that order decides which copy an event
// belongs to and which copy of an id is dropped. Two indexes spare the walk over it: one from
// an instance's identity to its node (an event with distinct keys can only match a copy with
// the same identity, and there is at most one), and one from a global id to its nodes in the
// order they were stored. Events that repeat a key still walk the list.
struct _WseEventSerializer {
  GList *properties = nullptr;
  std::unordered_map<std::string, GList *> by_identity;
  std::unordered_map<unsigned int, std::vector<GList *>> by_global_id;

  // Stores a copy of event at the head; identity is the event's, or NULL if it has none.
  void store(Event *event, std::string *identity)
  {
    properties = g_list_prepend(properties, event_copy(event));
    // emplace rather than operator[], whose piecewise construction would export a symbol.
    by_global_id.emplace(event_get_global_id(event), std::vector<GList *>())
        .first->second.push_back(properties);
    if (identity != nullptr) {
      auto [slot, added] = by_identity.emplace(std::move(*identity), properties);
      if (!added)
        slot->second = properties;
    }
  }

  // Unlinks node, forgets it in both indexes and frees its copy.
  void drop(GList *node, const GRegex *pattern)
  {
    Event *copy = static_cast<Event *>(node->data);
    std::string identity;
    if (pattern != nullptr && wse::property_identity(copy, pattern, identity)) {
      auto found = by_identity.find(identity);
      if (found != by_identity.end() && found->second == node)
        by_identity.erase(found);
    }
    auto same_id = by_global_id.find(event_get_global_id(copy));
    if (same_id != by_global_id.end()) {
      std::vector<GList *> &nodes = same_id->second;
      nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
      if (nodes.empty())
        by_global_id.erase(same_id);
    }
    properties = g_list_delete_link(properties, node);
    event_free(copy);
  }

  // The first stored copy, newest first, that event matches; NULL when there is none.
  // identity is the event's, or NULL if it has none.
  GList *find(Event *event, const std::string *identity, const GRegex *pattern) const
  {
    if (pattern == nullptr)
      return nullptr; // without the pattern no stored copy counts as matched
    if (identity != nullptr) {
      auto found = by_identity.find(*identity);
      return found != by_identity.end() ? found->second : nullptr;
    }
    for (GList *node = properties; node != nullptr; node = node->next) {
      if (wse::property_matches(event, static_cast<Event *>(node->data), pattern))
        return node;
    }
    return nullptr;
  }

  void clear()
  {
    g_list_free_full(std::exchange(properties, nullptr),
                     [](gpointer copy) { event_free(static_cast<Event *>(copy)); });
    by_identity.clear();
    by_global_id.clear();
  }
};

namespace wse {

GList *event_serializer_peek_properties(WseEventSerializer *serializer)
{
  return serializer->properties;
}

} // namespace wse

WseEventSerializer *wse_event_serializer_new(void)
{
  return new WseEventSerializer();
}

void wse_event_serializer_free(WseEventSerializer *serializer)
{
  g_return_if_fail(serializer != nullptr);
  wse_event_serializer_reset_properties(serializer);
  delete serializer;
}

void wse_event_serializer_reset_properties(WseEventSerializer *serializer)
{
  g_return_if_fail(serializer != nullptr);
  serializer->clear();
}

WsePropertyResult wse_event_serializer_handle_property(WseEventSerializer *serializer, Event *event)
{
  g_return_val_if_fail(serializer != nullptr, WSE_PROPERTY_IGNORE);
  g_return_val_if_fail(event != nullptr, WSE_PROPERTY_IGNORE);
  if (event_is_internal(event))
    return WSE_PROPERTY_IGNORE;
  if (!event_is_property(event))
    return WSE_PROPERTY_NOT_PROPERTY;

  const GRegex *pattern = wse::topic_key_pattern();
  std::string identity;
  std::string *has_identity =
      pattern != nullptr && wse::property_identity(event, pattern, identity) ? &identity : nullptr;
  GList *node = serializer->find(event, has_identity, pattern);
  bool deletes = event_has_tag(event, wse::kTagDelete) != 0;
  if (node == nullptr) {
    if (deletes)
      return WSE_PROPERTY_IGNORE;
    serializer->store(event, has_identity);
    return WSE_PROPERTY_INITIALIZED;
  }
  if (deletes) {
    serializer->drop(node, pattern);
    return WSE_PROPERTY_DELETED;
  }
  Event *stored = static_cast<Event *>(node->data);
  if (inspectable_is_equal(event_get_inspectable(event), event_get_inspectable(stored)))
    return WSE_PROPERTY_IGNORE;
  serializer->drop(node, pattern);
  serializer->store(event, has_identity);
  return WSE_PROPERTY_CHANGED;
}

void wse_event_serializer_remove_from_list(WseEventSerializer *serializer, Event *event)
{
  g_return_if_fail(serializer != nullptr);
  g_return_if_fail(event != nullptr);
  auto same_id = serializer->by_global_id.find(event_get_global_id(event));
  if (same_id == serializer->by_global_id.end())
    return;
  // Copies enter only at the head, so the one stored last is the newest.
  serializer->drop(same_id->second.back(), wse::topic_key_pattern());
}
