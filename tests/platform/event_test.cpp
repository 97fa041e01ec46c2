// SPDX-License-Identifier: MIT
// The platform's events through the adapter: accessors, copies, live count and content equality.
#include "platform/host_events.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using wse_test::EventPtr;
using wse_test::make_event;

namespace {

TEST(HostEvent, NewEventIsEmptyWithFreshIds)
{
  EventPtr a(event_new());
  EventPtr b(event_new());
  EXPECT_EQ(event_get_key_count(a.get()), 0);
  EXPECT_FALSE(event_is_internal(a.get()));
  EXPECT_FALSE(event_is_property(a.get()));
  EXPECT_FALSE(event_has_tag(a.get(), "onvif-delete"));
  EXPECT_NE(event_get_global_id(a.get()), 0u);
  EXPECT_EQ(event_get_global_id(b.get()), event_get_global_id(a.get()) + 1);
}

TEST(HostEvent, IdsStayDistinctAcrossThreads)
{
  constexpr int threads = 4, per_thread = 500;
  std::vector<std::vector<unsigned int>> ids(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&ids, t] {
      for (int i = 0; i < per_thread; ++i) {
        EventPtr event(event_new());
        ids[t].push_back(event_get_global_id(event.get()));
      }
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  std::set<unsigned int> all;
  for (const auto &list : ids)
    all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(threads * per_thread));
}

TEST(HostEvent, ItemsAreReadByIndexAndByFirstKey)
{
  EventPtr event(event_new());
  EXPECT_EQ(event_add_item(event.get(), "a", "1", "tns1"), 0);
  EXPECT_EQ(event_add_item(event.get(), "b", nullptr, nullptr), 1);
  EXPECT_EQ(event_add_item(event.get(), "a", "2", "other"), 2);
  ASSERT_EQ(event_get_key_count(event.get()), 3);

  EXPECT_STREQ(event_get_key_at(event.get(), 2), "a");
  EXPECT_STREQ(event_get_value_at(event.get(), 2), "2");
  EXPECT_STREQ(event_get_name_space_at(event.get(), 2), "other");
  EXPECT_EQ(event_get_value_at(event.get(), 1), nullptr);
  EXPECT_EQ(event_get_name_space_at(event.get(), 1), nullptr);

  // A repeated key answers with its first item.
  EXPECT_EQ(event_get_index(event.get(), "a"), 0);
  EXPECT_STREQ(event_get_value(event.get(), "a"), "1");
  EXPECT_STREQ(event_get_name_space(event.get(), "a"), "tns1");
  EXPECT_EQ(event_get_index(event.get(), "missing"), -1);
  EXPECT_EQ(event_get_value(event.get(), "missing"), nullptr);
  EXPECT_EQ(event_get_name_space(event.get(), "b"), nullptr);
}

TEST(HostEvent, StringsAreCopied)
{
  char key[] = "k", value[] = "v", name_space[] = "n";
  EventPtr event(event_new());
  event_add_item(event.get(), key, value, name_space);
  key[0] = value[0] = name_space[0] = 'x';
  EXPECT_STREQ(event_get_key_at(event.get(), 0), "k");
  EXPECT_STREQ(event_get_value_at(event.get(), 0), "v");
  EXPECT_STREQ(event_get_name_space_at(event.get(), 0), "n");
}

TEST(HostEvent, OutOfRangeIndexesAreHarmless)
{
  EventPtr event = make_event({{"a", "1", "tns1"}});
  event_add_tag_at(event.get(), 0, "onvif-key");
  for (int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(event_get_key_at(event.get(), index), nullptr);
    EXPECT_EQ(event_get_value_at(event.get(), index), nullptr);
    EXPECT_EQ(event_get_name_space_at(event.get(), index), nullptr);
    EXPECT_EQ(event_has_tag_at(event.get(), index, "onvif-key"), 0);
    event_add_tag_at(event.get(), index, "onvif-data");
  }
  EXPECT_EQ(event_get_key_count(event.get()), 1);
  EXPECT_EQ(event_has_tag_at(event.get(), 0, "onvif-data"), 0);
}

TEST(HostEvent, TagsBelongToTheirItemOrToTheEvent)
{
  EventPtr event = make_event({{"a", "1", nullptr}, {"b", "2", nullptr}});
  event_add_tag_at(event.get(), 1, "onvif-key");
  event_add_tag(event.get(), "onvif-delete");
  EXPECT_EQ(event_has_tag_at(event.get(), 1, "onvif-key"), 1);
  EXPECT_EQ(event_has_tag_at(event.get(), 0, "onvif-key"), 0);
  EXPECT_EQ(event_has_tag_at(event.get(), 1, "onvif-data"), 0);
  EXPECT_EQ(event_has_tag_at(event.get(), 1, "onvif-delete"), 0);
  EXPECT_TRUE(event_has_tag(event.get(), "onvif-delete"));
  EXPECT_FALSE(event_has_tag(event.get(), "onvif-key"));
}

TEST(HostEvent, CopyHasEverythingAndIsCounted)
{
  const int before = event_live_count();
  EventPtr event = make_event({{"a", "1", "tns1"}, {"b", nullptr, nullptr}});
  event_add_tag_at(event.get(), 0, "onvif-source");
  event_add_tag(event.get(), "onvif-delete");
  event_set_internal(event.get(), 1);
  event_set_property(event.get(), 1);
  event_set_global_id(event.get(), 4242);
  EXPECT_EQ(event_live_count(), before + 1);

  EventPtr copy(event_copy(event.get()));
  EXPECT_EQ(event_live_count(), before + 2);
  EXPECT_EQ(event_get_global_id(copy.get()), 4242u);
  EXPECT_TRUE(event_is_internal(copy.get()));
  EXPECT_TRUE(event_is_property(copy.get()));
  EXPECT_TRUE(event_has_tag(copy.get(), "onvif-delete"));
  EXPECT_EQ(event_has_tag_at(copy.get(), 0, "onvif-source"), 1);
  EXPECT_TRUE(
      inspectable_is_equal(event_get_inspectable(event.get()), event_get_inspectable(copy.get())));

  // The copy is independent of its original.
  event_add_item(event.get(), "c", "3", nullptr);
  event_set_internal(event.get(), 0);
  EXPECT_EQ(event_get_key_count(copy.get()), 2);
  EXPECT_TRUE(event_is_internal(copy.get()));

  copy.reset();
  event.reset();
  EXPECT_EQ(event_live_count(), before);
}

// A daemon may show one event to several serializers at once: the accessors, event_copy()
// and inspectable_is_equal() run on it from several threads while nobody changes it.
TEST(HostEvent, OneEventIsReadOnManyThreadsAtOnce)
{
  const int before = event_live_count();
  EventPtr event = make_event({{"topic0", "A", "tns1"}, {"Source", "1", nullptr}});
  event_add_tag_at(event.get(), 1, "onvif-source");
  constexpr int threads = 8, per_thread = 200;
  std::vector<int> wrong(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&event, &wrong, t] {
      Event *e = event.get();
      for (int i = 0; i < per_thread; ++i) {
        EventPtr copy(event_copy(e));
        const bool right =
            event_get_key_count(e) == 2 && g_strcmp0(event_get_key_at(e, 1), "Source") == 0 &&
            g_strcmp0(event_get_value_at(e, 1), "1") == 0 &&
            g_strcmp0(event_get_value(e, "topic0"), "A") == 0 &&
            g_strcmp0(event_get_name_space(e, "topic0"), "tns1") == 0 &&
            event_has_tag_at(e, 1, "onvif-source") != 0 &&
            event_get_global_id(copy.get()) == event_get_global_id(e) &&
            inspectable_is_equal(event_get_inspectable(e), event_get_inspectable(copy.get())) != 0;
        wrong[t] += right ? 0 : 1;
      }
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  event.reset();
  EXPECT_EQ(event_live_count(), before);
}

// Two events built by the same list of steps, then changed by a step of each case's own.
struct EqualityCase {
  const char *name;
  std::function<void(Event *)> left;
  std::function<void(Event *)> right;
  bool equal;
};

void items_ab(Event *e)
{
  event_add_item(e, "a", "1", "tns1");
  event_add_item(e, "b", "2", nullptr);
}

TEST(HostEvent, InspectableEqualityComparesItemsOnly)
{
  const EqualityCase cases[] = {
      {"same items", items_ab, items_ab, true},
      {"no items", [](Event *) {}, [](Event *) {}, true},
      {"other value", items_ab,
       [](Event *e) {
         event_add_item(e, "a", "1", "tns1");
         event_add_item(e, "b", "3", nullptr);
       },
       false},
      {"other key", items_ab,
       [](Event *e) {
         event_add_item(e, "a", "1", "tns1");
         event_add_item(e, "c", "2", nullptr);
       },
       false},
      {"other name space", items_ab,
       [](Event *e) {
         event_add_item(e, "a", "1", "tnsvimo");
         event_add_item(e, "b", "2", nullptr);
       },
       false},
      {"NULL name space against empty", items_ab,
       [](Event *e) {
         event_add_item(e, "a", "1", "tns1");
         event_add_item(e, "b", "2", "");
       },
       false},
      {"NULL value against empty", [](Event *e) { event_add_item(e, "a", nullptr, nullptr); },
       [](Event *e) { event_add_item(e, "a", "", nullptr); }, false},
      {"NULL value against NULL", [](Event *e) { event_add_item(e, "a", nullptr, nullptr); },
       [](Event *e) { event_add_item(e, "a", nullptr, nullptr); }, true},
      {"other order", items_ab,
       [](Event *e) {
         event_add_item(e, "b", "2", nullptr);
         event_add_item(e, "a", "1", "tns1");
       },
       false},
      {"one item more", items_ab,
       [](Event *e) {
         items_ab(e);
         event_add_item(e, "c", "3", nullptr);
       },
       false},
      {"item tags in another order",
       [](Event *e) {
         items_ab(e);
         event_add_tag_at(e, 0, "onvif-key");
         event_add_tag_at(e, 0, "onvif-data");
       },
       [](Event *e) {
         items_ab(e);
         event_add_tag_at(e, 0, "onvif-data");
         event_add_tag_at(e, 0, "onvif-key");
       },
       true},
      {"item tag missing",
       [](Event *e) {
         items_ab(e);
         event_add_tag_at(e, 1, "onvif-data");
       },
       items_ab, false},
      {"item tag on another item",
       [](Event *e) {
         items_ab(e);
         event_add_tag_at(e, 1, "onvif-data");
       },
       [](Event *e) {
         items_ab(e);
         event_add_tag_at(e, 0, "onvif-data");
       },
       false},
      {"event tags, flags and id are no content",
       [](Event *e) {
         items_ab(e);
         event_add_tag(e, "onvif-delete");
         event_set_internal(e, 1);
         event_set_property(e, 1);
       },
       [](Event *e) {
         items_ab(e);
         event_set_global_id(e, 7);
       },
       true},
  };
  for (const EqualityCase &c : cases) {
    SCOPED_TRACE(c.name);
    EventPtr left(event_new()), right(event_new());
    c.left(left.get());
    c.right(right.get());
    Inspectable *a = event_get_inspectable(left.get());
    Inspectable *b = event_get_inspectable(right.get());
    EXPECT_EQ(inspectable_is_equal(a, b), c.equal ? 1 : 0);
    EXPECT_EQ(inspectable_is_equal(b, a), c.equal ? 1 : 0);
    EXPECT_EQ(event_get_inspectable(left.get()), a) << "the handle belongs to the event";
  }
}

TEST(HostNotification, ReadsFirstItemAndFlags)
{
  Notification *n = notification_new();
  notification_add_item(n, "topic0", "A", "tns1");
  notification_add_item(n, "topic1", "B", nullptr);
  notification_add_item(n, "topic0", "C", "other");
  EXPECT_STREQ(notification_get_value(n, "topic0"), "A");
  EXPECT_STREQ(notification_get_name_space(n, "topic0"), "tns1");
  EXPECT_EQ(notification_get_name_space(n, "topic1"), nullptr);
  EXPECT_EQ(notification_get_value(n, "topic2"), nullptr);
  EXPECT_EQ(notification_get_name_space(n, "topic2"), nullptr);
  EXPECT_FALSE(notification_is_internal(n));
  EXPECT_FALSE(notification_is_type_deleted(n));
  notification_set_internal(n, 1);
  notification_set_type_deleted(n, 1);
  EXPECT_TRUE(notification_is_internal(n));
  EXPECT_TRUE(notification_is_type_deleted(n));
  notification_free(n);
}

} // namespace
