// SPDX-License-Identifier: MIT
// Host stand-in for the platform's events: an ordered list of items with optional tags, a few
// flags and a global id. Enough of the device library's behaviour for wse and its tests.
#include "platform_host.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Implements events as heap objects behind a C interface, each with an ordered list of items, its
// own tags, two flags and an id. event_new() or event_copy() makes one, the setters fill it in,
// and event_free() ends it together with the strings its getters handed out. Reading a value or
// name space by key first turns the key into an index and then takes the same path as reading by
// index. Two atomic counters are shared by all events: one gives out ids, the other counts live
// objects.
struct Item {
  std::string key;
  std::optional<std::string> value;
  std::optional<std::string> name_space;
  std::vector<std::string> tags;
};

// Numbering starts at 1; 0 is what event_get_global_id() returns for a null event.
std::atomic<unsigned int> next_global_id{1};
std::atomic<int> live_events{0};

const char *c_str_or_null(const std::optional<std::string> &s)
{
  return s ? s->c_str() : nullptr;
}

// Keeps null apart from an empty string: null is stored as no value and read back as null, while
// "" is stored and read back as "".
std::optional<std::string> copy_or_none(const char *s)
{
  return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}

// Comparing a std::string with a null pointer is undefined, so callers must rule out a null tag
// first.
bool contains(const std::vector<std::string> &tags, const char *tag)
{
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

// The inspectable is the event's own handle on its items, so it lives exactly as long as the
// event and needs no release of its own.
struct _Inspectable {
  Event *owner;
};

struct _Event {
  std::vector<Item> items;
  std::vector<std::string> tags;
  bool internal = false;
  bool property = false;
  unsigned int global_id = 0;
  // The copy constructor does not list this member, so this initializer runs there too and a
  // copy's handle points to the copy, not to the event it came from.
  Inspectable inspectable{this};

  // Relaxed order is enough because the counter guards no other data.
  _Event() { live_events.fetch_add(1, std::memory_order_relaxed); }
  _Event(const _Event &other)
      : items(other.items), tags(other.tags), internal(other.internal), property(other.property),
        global_id(other.global_id)
  {
    live_events.fetch_add(1, std::memory_order_relaxed);
  }
  // Memberwise assignment would overwrite inspectable.owner with a pointer to the other event.
  _Event &operator=(const _Event &) = delete;
  ~_Event() { live_events.fetch_sub(1, std::memory_order_relaxed); }

  const Item *item_at(int index) const
  {
    // A key that index_of() does not find arrives here as -1 and so reads as null, just like an
    // index past the end.
    if (index < 0 || static_cast<size_t>(index) >= items.size())
      return nullptr;
    return &items[static_cast<size_t>(index)];
  }
  // std::as_const selects the const overload; without it this function would call itself forever.
  Item *item_at(int index) { return const_cast<Item *>(std::as_const(*this).item_at(index)); }

  int index_of(const char *key) const
  {
    if (key == nullptr)
      return -1;
    // The first match wins, so a later item with the same key can be reached only by its index.
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].key == key)
        return static_cast<int>(i);
    }
    return -1;
  }
};

extern "C" {

Event *event_new(void)
{
  Event *event = new Event();
  event->global_id = next_global_id.fetch_add(1, std::memory_order_relaxed);
  return event;
}

int event_add_item(Event *event, const char *key, const char *value, const char *name_space)
{
  g_return_val_if_fail(event != nullptr, -1);
  g_return_val_if_fail(key != nullptr, -1);
  // Keys are not checked for duplicates. Growing the vector can move the items, so pointers
  // obtained earlier from the getters must not be used after this.
  event->items.push_back(Item{key, copy_or_none(value), copy_or_none(name_space), {}});
  return static_cast<int>(event->items.size() - 1);
}

void event_add_tag(Event *event, const char *tag)
{
  g_return_if_fail(event != nullptr);
  g_return_if_fail(tag != nullptr);
  if (!contains(event->tags, tag))
    event->tags.emplace_back(tag);
}

void event_add_tag_at(Event *event, int index, const char *tag)
{
  g_return_if_fail(event != nullptr);
  g_return_if_fail(tag != nullptr);
  Item *item = event->item_at(index);
  if (item != nullptr && !contains(item->tags, tag))
    item->tags.emplace_back(tag);
}

void event_set_internal(Event *event, int yes)
{
  g_return_if_fail(event != nullptr);
  event->internal = yes != 0;
}

void event_set_property(Event *event, int yes)
{
  g_return_if_fail(event != nullptr);
  event->property = yes != 0;
}

void event_set_global_id(Event *event, unsigned int id)
{
  g_return_if_fail(event != nullptr);
  event->global_id = id;
}

// Copies count as well: from zero, one event_new(), one event_copy() and one event_free() leave 1.
int event_live_count(void)
{
  return live_events.load(std::memory_order_relaxed);
}

int event_is_internal(Event *event)
{
  g_return_val_if_fail(event != nullptr, 0);
  return event->internal ? 1 : 0;
}

int event_is_property(Event *event)
{
  g_return_val_if_fail(event != nullptr, 0);
  return event->property ? 1 : 0;
}

int event_has_tag(Event *event, const char *tag)
{
  g_return_val_if_fail(event != nullptr, 0);
  return tag != nullptr && contains(event->tags, tag) ? 1 : 0;
}

int event_get_key_count(Event *event)
{
  g_return_val_if_fail(event != nullptr, 0);
  return static_cast<int>(event->items.size());
}

const char *event_get_key_at(Event *event, int index)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  const Item *item = event->item_at(index);
  return item != nullptr ? item->key.c_str() : nullptr;
}

int event_get_index(Event *event, const char *key)
{
  g_return_val_if_fail(event != nullptr, -1);
  return event->index_of(key);
}

const char *event_get_name_space_at(Event *event, int index)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  const Item *item = event->item_at(index);
  return item != nullptr ? c_str_or_null(item->name_space) : nullptr;
}

const char *event_get_value_at(Event *event, int index)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  const Item *item = event->item_at(index);
  return item != nullptr ? c_str_or_null(item->value) : nullptr;
}

int event_has_tag_at(Event *event, int index, const char *tag)
{
  g_return_val_if_fail(event != nullptr, 0);
  const Item *item = event->item_at(index);
  return item != nullptr && tag != nullptr && contains(item->tags, tag) ? 1 : 0;
}

const char *event_get_value(Event *event, const char *key)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  return event_get_value_at(event, event->index_of(key));
}

const char *event_get_name_space(Event *event, const char *key)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  return event_get_name_space_at(event, event->index_of(key));
}

Inspectable *event_get_inspectable(Event *event)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  return &event->inspectable;
}

// Content is the items in order: keys, values and name spaces exactly, tags as a set. What the
// event as a whole carries (its tags, flags and id) is not content.
int inspectable_is_equal(Inspectable *a, Inspectable *b)
{
  g_return_val_if_fail(a != nullptr && b != nullptr, 0);
  const std::vector<Item> &x = a->owner->items;
  const std::vector<Item> &y = b->owner->items;
  if (x.size() != y.size())
    return 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].key != y[i].key || x[i].value != y[i].value || x[i].name_space != y[i].name_space)
      return 0;
    // Sorting copies makes the order of tagging irrelevant, so "a" then "b" equals "b" then "a",
    // and leaves both events untouched. Tags are unique within an item, so equal sorted lists mean
    // equal sets.
    std::vector<std::string> tx = x[i].tags, ty = y[i].tags;
    std::sort(tx.begin(), tx.end());
    std::sort(ty.begin(), ty.end());
    if (tx != ty)
      return 0;
  }
  return 1;
}

unsigned int event_get_global_id(Event *event)
{
  g_return_val_if_fail(event != nullptr, 0);
  return event->global_id;
}

Event *event_copy(Event *event)
{
  g_return_val_if_fail(event != nullptr, nullptr);
  // The copy keeps the original's global id; no new one is drawn from the counter.
  return new Event(*event);
}

void event_free(Event *event)
{
  // Deleting null does nothing, so a null event needs no check. The event's inspectable ends here
  // too.
  delete event;
}

} // extern "C"
