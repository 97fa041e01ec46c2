// SPDX-License-Identifier: MIT
#include "event/event_serializer.h"

#include "event/property_match.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The stored copies stay one list, newest first, because that order decides which copy of an id
// is dropped. Two indexes spare the walk over it: one from an instance's identity to its node
// (an event belongs to the copy with its identity, and there is at most one), and one from a
// global id to its nodes in the order they were stored.
struct _WseEventSerializer {
  GList *properties = nullptr;
  std::unordered_map<std::string, GList *> by_identity;
  std::unordered_map<unsigned int, std::vector<GList *>> by_global_id;
  // The identity of the event being decided; kept between calls for its capacity, up to
  // wse::kScratchKeptBytes.
  std::string scratch;

  // Stores a copy of event at the head; identity is the event's.
  void store(Event *event, const std::string &identity)
  {
    properties = g_list_prepend(properties, event_copy(event));
    // emplace rather than operator[], whose piecewise construction would export a symbol.
    by_global_id.emplace(event_get_global_id(event), std::vector<GList *>())
        .first->second.push_back(properties);
    auto found = by_identity.find(identity);
    if (found != by_identity.end())
      found->second = properties;
    else
      by_identity.emplace(identity, properties);
  }

  // Unlinks node, forgets it in both indexes and frees its copy. identity is the copy's when
  // the caller knows it (it found the node by it), or NULL; a caller that stores the same
  // instance again right away keeps its identity entry, which store() then points at the new
  // copy.
  void drop(GList *node, const GRegex *pattern, const std::string *identity = nullptr,
            bool keep_identity = false)
  {
    Event *copy = static_cast<Event *>(node->data);
    if (identity == nullptr) {
      wse::property_identity(copy, pattern, scratch);
      identity = &scratch;
    }
    if (!keep_identity) {
      auto found = by_identity.find(*identity);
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

  // The stored copy with the event's identity; NULL when there is none.
  GList *find(const std::string &identity) const
  {
    auto found = by_identity.find(identity);
    return found != by_identity.end() ? found->second : nullptr;
  }

  // What a large event needed goes back once it is decided: the serializer keeps what a
  // typical event needs, not what the largest one ever did.
  void release_large_scratch()
  {
    if (scratch.capacity() > wse::kScratchKeptBytes)
      std::string().swap(scratch);
  }

  // The indexes' bucket arrays go too, which clear() keeps at their largest size.
  void clear()
  {
    g_list_free_full(std::exchange(properties, nullptr),
                     [](gpointer copy) { event_free(static_cast<Event *>(copy)); });
    decltype(by_identity)().swap(by_identity);
    decltype(by_global_id)().swap(by_global_id);
    std::string().swap(scratch);
  }
};

namespace wse {

GList *event_serializer_peek_properties(WseEventSerializer *serializer)
{
  return serializer->properties;
}

std::size_t event_serializer_scratch_capacity(WseEventSerializer *serializer)
{
  return serializer->scratch.capacity();
}

} // namespace wse

WseEventSerializer *wse_event_serializer_new(void) noexcept
{
  return new WseEventSerializer();
}

void wse_event_serializer_free(WseEventSerializer *serializer) noexcept
{
  g_return_if_fail(serializer != nullptr);
  wse_event_serializer_reset_properties(serializer);
  delete serializer;
}

void wse_event_serializer_reset_properties(WseEventSerializer *serializer) noexcept
{
  g_return_if_fail(serializer != nullptr);
  serializer->clear();
}

WsePropertyResult wse_event_serializer_handle_property(WseEventSerializer *serializer,
                                                       Event *event) noexcept
{
  g_return_val_if_fail(serializer != nullptr, WSE_PROPERTY_IGNORE);
  g_return_val_if_fail(event != nullptr, WSE_PROPERTY_IGNORE);
  if (event_is_internal(event))
    return WSE_PROPERTY_IGNORE;
  if (!event_is_property(event))
    return WSE_PROPERTY_NOT_PROPERTY;

  const GRegex *pattern = wse::topic_key_pattern();
  // The event's identity goes into the serializer's scratch string, which drop() may reuse
  // only where the identity is not needed any more.
  std::string identity = std::move(serializer->scratch);
  wse::property_identity(event, pattern, identity);
  GList *node = serializer->find(identity);
  bool deletes = event_has_tag(event, wse::kTagDelete) != 0;
  WsePropertyResult result;
  if (node == nullptr) {
    if (deletes) {
      result = WSE_PROPERTY_IGNORE;
    } else {
      serializer->store(event, identity);
      result = WSE_PROPERTY_INITIALIZED;
    }
  } else if (deletes) {
    // A node found by the event's identity has that identity.
    serializer->drop(node, pattern, &identity);
    result = WSE_PROPERTY_DELETED;
  } else if (inspectable_is_equal(event_get_inspectable(event),
                                  event_get_inspectable(static_cast<Event *>(node->data)))) {
    result = WSE_PROPERTY_IGNORE;
  } else {
    serializer->drop(node, pattern, &identity, true);
    serializer->store(event, identity);
    result = WSE_PROPERTY_CHANGED;
  }
  serializer->scratch = std::move(identity);
  serializer->release_large_scratch();
  return result;
}

void wse_event_serializer_remove_from_list(WseEventSerializer *serializer, Event *event) noexcept
{
  g_return_if_fail(serializer != nullptr);
  g_return_if_fail(event != nullptr);
  auto same_id = serializer->by_global_id.find(event_get_global_id(event));
  if (same_id == serializer->by_global_id.end())
    return;
  // Copies enter only at the head, so the one stored last is the newest.
  serializer->drop(same_id->second.back(), wse::topic_key_pattern());
  serializer->release_large_scratch();
}
