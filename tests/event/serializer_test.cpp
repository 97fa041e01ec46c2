// SPDX-License-Identifier: MIT
// Property event serializer: sequences of events with the result of every step and the stored
// copies after it, run through the serializer and through the literal reference alike.
#include "event/event_serializer.h"
#include "event/event_text.h"
#include "event/literal_serializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wse_test::EventPtr;
using wse_test::make_event;

namespace {

enum class Op { Handle, Remove, Reset };

struct Step {
  Op op;
  const char *event; // unused for Reset
  int result;        // expected for Handle only
  // Steps whose events the stored copies are of, newest first.
  std::vector<int> stored;
};

struct SequenceCase {
  const char *name;
  std::vector<Step> steps;
};

Step handle(const char *event, int result, std::vector<int> stored)
{
  return {Op::Handle, event, result, std::move(stored)};
}
Step remove(const char *event, std::vector<int> stored)
{
  return {Op::Remove, event, -1, std::move(stored)};
}
Step reset(std::vector<int> stored = {})
{
  return {Op::Reset, nullptr, -1, std::move(stored)};
}

const SequenceCase kSequences[] = {
    {"first_then_repeat",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p key=1#k state=on#d", 3, {0})}},
    {"changed_moves_to_head",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p key=2#k state=on#d", 0, {1, 0}),
      handle("p key=1#k state=off#d", 1, {2, 1}), handle("p key=1#k state=off#d", 3, {2, 1})}},
    {"unchanged_stays_in_place",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p key=2#k state=on#d", 0, {1, 0}),
      handle("p key=1#k state=on#d", 3, {1, 0})}},
    {"delete_stored_then_again",
     {handle("p key=1#k state=on#d", 0, {0}), handle("pd key=1#k state=off#d", 2, {}),
      handle("pd key=1#k state=off#d", 3, {})}},
    {"delete_unknown_stores_nothing",
     {handle("p key=1#k state=on#d", 0, {0}), handle("pd key=2#k state=on#d", 3, {0})}},
    {"internal_and_not_property_leave_list",
     {handle("p key=1#k", 0, {0}), handle("pi key=1#k state=x", 3, {0}),
      handle("pid key=1#k", 3, {0}), handle("i key=2#k", 3, {0}), handle("- key=2#k", 4, {0}),
      handle("d key=1#k", 4, {0})}},
    {"source_value_names_instance",
     {handle("p src=a#s state=on#d", 0, {0}), handle("p src=b#s state=on#d", 0, {1, 0})}},
    {"key_value_names_instance",
     {handle("p key=a#k state=on#d", 0, {0}), handle("p key=b#k state=on#d", 0, {1, 0})}},
    {"topic1_value_names_instance",
     {handle("p topic0=A@tns1 topic1=B@tns1 state=on#d", 0, {0}),
      handle("p topic0=A@tns1 topic1=C@tns1 state=on#d", 0, {1, 0})}},
    {"untagged_value_is_state",
     {handle("p key=1#k note=a", 0, {0}), handle("p key=1#k note=b", 1, {1})}},
    {"data_value_is_state",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p key=1#k state#d", 1, {1})}},
    {"data_tag_on_one_side_only",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p key=1#k state=on", 0, {1, 0})}},
    {"extra_tag_on_a_key_item",
     {handle("p key=1#k", 0, {0}), handle("p key=1#kd", 0, {1, 0}),
      handle("p key=1#ks", 0, {2, 1, 0})}},
    {"topic100_and_topic_are_no_topic_keys",
     {handle("p key=1#k topic100=a topic=a", 0, {0}),
      handle("p key=1#k topic100=b topic=b", 1, {1})}},
    {"topic99_and_topic01_are_topic_keys",
     {handle("p topic99=a topic01=a", 0, {0}), handle("p topic99=b topic01=a", 0, {1, 0}),
      handle("p topic99=a topic01=b", 0, {2, 1, 0})}},
    {"one_more_item_never_matches",
     {handle("p key=1#k", 0, {0}), handle("p key=1#k state=on#d", 0, {1, 0}),
      handle("pd key=1#k state=on#d note", 3, {1, 0})}},
    {"events_without_items_match", {handle("p", 0, {0}), handle("p", 3, {0}), handle("pd", 2, {})}},
    {"null_name_space_differs_from_empty",
     {handle("p topic0=A", 0, {0}), handle("p topic0=A@", 0, {1, 0}),
      handle("p topic0=A@tns1", 0, {2, 1, 0}), handle("p topic0=A@TNS1", 0, {3, 2, 1, 0})}},
    {"name_space_of_a_data_item_counts",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p key=1#k state=on@tns1#d", 0, {1, 0})}},
    {"null_value_differs_from_empty",
     {handle("p key#k", 0, {0}), handle("p key=#k", 0, {1, 0}), handle("p key#k", 3, {1, 0})}},
    {"item_order_is_content_not_identity",
     {handle("p key=1#k state=on#d", 0, {0}), handle("p state=on#d key=1#k", 1, {1})}},
    {"delete_ignores_data",
     {handle("p key=1#k state=on#d", 0, {0}), handle("pd key=1#k state=off#d", 2, {})}},
    {"reset_forgets_everything",
     {handle("p key=1#k", 0, {0}), handle("p key=2#k", 0, {1, 0}), reset(),
      handle("p key=1#k", 0, {3}), reset(), reset()}},
    {"remove_unknown_id_changes_nothing",
     {handle("p !5 key=1#k", 0, {0}), remove("p !6 key=1#k", {0})}},
    {"remove_drops_newest_copy_of_an_id",
     {handle("p !7 key=1#k", 0, {0}), handle("p !7 key=2#k", 0, {1, 0}), remove("- !7", {0}),
      remove("- !7", {}), remove("- !7", {})}},
    {"remove_keeps_the_order_of_the_rest",
     {handle("p !1 key=a#k", 0, {0}), handle("p !2 key=b#k", 0, {1, 0}),
      handle("p !3 key=c#k", 0, {2, 1, 0}), remove("- !2", {2, 0})}},
    {"removed_instance_is_new_again",
     {handle("p !8 key=1#k state=on#d", 0, {0}), remove("- !8", {}),
      handle("p key=1#k state=on#d", 0, {2})}},
    {"changed_copy_carries_the_new_id",
     {handle("p !9 key=1#k state=on#d", 0, {0}), handle("p !10 key=1#k state=off#d", 1, {1}),
      remove("- !9", {1}), remove("- !10", {})}},
    // With a repeated key the n-th item of the key is compared with the n-th of the stored
    // copy: an event repeating a stored state is nothing new, and [x x] is another instance
    // than [x y], in both directions.
    {"repeated_key_repeats_its_own_state",
     {handle("p x=1 y=2", 0, {0}), handle("p x=1 x=1", 0, {1, 0}), handle("p x=1 y=2", 3, {1, 0}),
      handle("p x=1 x=1", 3, {1, 0}), handle("pd x=5 x=6", 2, {0})}},
    {"repeated_key_with_other_tags_repeats_its_own_state",
     {handle("p k=1#k k=1#d s=on#d", 0, {0}), handle("p k=1#k k=1#d s=on#d", 3, {0}),
      handle("p k=1#d k=1#k s=on#d", 0, {2, 0}), handle("p k=1#k k=1#d s=off#d", 1, {3, 2})}},
    {"repeated_key_item_values_compared",
     {handle("p k=1#k n=2", 0, {0}), handle("p k=1#k k=2#k", 0, {1, 0}),
      handle("p k=1#k k=1#k", 0, {2, 1, 0}), handle("p k=2#k k=1#k", 0, {3, 2, 1, 0}),
      handle("p k=1#k k=2#k", 3, {3, 2, 1, 0})}},
};

// Runs the steps through one kind of serializer; Serializer wraps handle/remove/reset/list.
template <typename Serializer> void run_sequence(const SequenceCase &c, Serializer &s)
{
  const int base = event_live_count();
  std::vector<EventPtr> events;
  for (std::size_t n = 0; n < c.steps.size(); ++n) {
    const Step &step = c.steps[n];
    SCOPED_TRACE("step " + std::to_string(n));
    events.push_back(step.event != nullptr ? make_event(step.event) : EventPtr());
    Event *event = events.back().get();
    switch (step.op) {
    case Op::Handle:
      EXPECT_EQ(s.handle(event), step.result);
      break;
    case Op::Remove:
      s.remove(event);
      break;
    case Op::Reset:
      s.reset();
      break;
    }
    GList *list = s.list();
    ASSERT_EQ(g_list_length(list), step.stored.size());
    for (int origin : step.stored) {
      Event *stored = static_cast<Event *>(list->data);
      Event *expected = events[static_cast<std::size_t>(origin)].get();
      EXPECT_EQ(event_get_global_id(stored), event_get_global_id(expected)) << "from " << origin;
      EXPECT_TRUE(
          inspectable_is_equal(event_get_inspectable(stored), event_get_inspectable(expected)))
          << "from " << origin;
      list = list->next;
    }
    int alive = 0;
    for (const EventPtr &e : events)
      alive += e != nullptr;
    EXPECT_EQ(event_live_count(), base + alive + static_cast<int>(step.stored.size()))
        << "one copy per stored instance, no more";
  }
}

struct Wse {
  WseEventSerializer *serializer = wse_event_serializer_new();
  ~Wse() { wse_event_serializer_free(serializer); }
  int handle(Event *e) { return wse_event_serializer_handle_property(serializer, e); }
  void remove(Event *e) { wse_event_serializer_remove_from_list(serializer, e); }
  void reset() { wse_event_serializer_reset_properties(serializer); }
  GList *list() { return wse::event_serializer_peek_properties(serializer); }
};

struct Literal {
  wse_test::LiteralSerializer serializer;
  int handle(Event *e) { return serializer.handle_property(e); }
  void remove(Event *e) { serializer.remove_from_list(e); }
  void reset() { serializer.reset(); }
  GList *list() { return serializer.properties; }
};

void PrintTo(const SequenceCase &c, std::ostream *os)
{
  *os << c.name;
}

class EventSerializerSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(EventSerializerSequence, Serializer)
{
  const int before = event_live_count();
  {
    Wse s;
    run_sequence(GetParam(), s);
  }
  EXPECT_EQ(event_live_count(), before) << "stored copies leaked";
}

TEST_P(EventSerializerSequence, LiteralReference)
{
  const int before = event_live_count();
  {
    Literal s;
    run_sequence(GetParam(), s);
  }
  EXPECT_EQ(event_live_count(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, EventSerializerSequence, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<SequenceCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(EventSerializer, FreeReleasesStoredCopies)
{
  const int before = event_live_count();
  WseEventSerializer *s = wse_event_serializer_new();
  for (const char *text : {"p key=1#k", "p key=2#k", "p x=1 x=2"}) {
    EventPtr event = make_event(text);
    EXPECT_EQ(wse_event_serializer_handle_property(s, event.get()), WSE_PROPERTY_INITIALIZED);
  }
  EXPECT_EQ(event_live_count(), before + 3);
  wse_event_serializer_free(s);
  EXPECT_EQ(event_live_count(), before);
}

// The scratch memory follows the event at hand: a large event's identity is given back once
// that event is decided, however it leaves the serializer (stored, found again, removed by its
// id), and the small events after it are decided as before.
TEST(EventSerializer, ScratchShrinksAfterALargeEvent)
{
  const std::string big = "p !4 src=" + std::string(1 << 20, 's') + "#s state=on#d";
  const EventPtr large = make_event(big.c_str());
  const EventPtr small = make_event("p !5 key=1#k state=on#d");
  const EventPtr small_changed = make_event("p !5 key=1#k state=off#d");
  Wse s;
  const auto kept = [&s] { return wse::event_serializer_scratch_capacity(s.serializer); };
  EXPECT_EQ(s.handle(small.get()), WSE_PROPERTY_INITIALIZED);
  const std::size_t small_capacity = kept();
  EXPECT_LE(small_capacity, wse::kScratchKeptBytes);
  struct {
    const char *name;
    void (*after)(Wse &, Event *large);
  } const ways[] = {
      {"stored", [](Wse &, Event *) {}},
      {"found again", [](Wse &w, Event *e) { EXPECT_EQ(w.handle(e), WSE_PROPERTY_IGNORE); }},
      {"removed", [](Wse &w, Event *e) { w.remove(e); }},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    s.reset();
    EXPECT_EQ(s.handle(large.get()), WSE_PROPERTY_INITIALIZED);
    EXPECT_LE(kept(), wse::kScratchKeptBytes);
    way.after(s, large.get());
    EXPECT_LE(kept(), wse::kScratchKeptBytes);
    EXPECT_EQ(s.handle(small.get()), WSE_PROPERTY_INITIALIZED);
    EXPECT_EQ(s.handle(small_changed.get()), WSE_PROPERTY_CHANGED);
    EXPECT_EQ(s.handle(small_changed.get()), WSE_PROPERTY_IGNORE);
    EXPECT_LE(kept(), small_capacity);
  }
}

TEST(NotificationSerializer, ResultFollowsFlags)
{
  struct Case {
    const char *notification;
    WsePropertyResult result;
  };
  const Case cases[] = {
      {"- topic0=A", WSE_PROPERTY_IGNORE},
      {"d topic0=A", WSE_PROPERTY_DELETED},
      {"i topic0=A", WSE_PROPERTY_IGNORE},
      {"id topic0=A", WSE_PROPERTY_IGNORE},
  };
  WseNotificationSerializer *s = wse_notification_serializer_new();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.notification);
    wse_test::NotificationPtr n =
        wse_test::make_notification(wse_test::parse_event_text(c.notification));
    EXPECT_EQ(wse_notification_serializer_handle_property(s, n.get()), c.result);
    wse_notification_serializer_reset_properties(s);
    EXPECT_EQ(wse_notification_serializer_handle_property(s, n.get()), c.result);
  }
  wse_notification_serializer_free(s);
}

} // namespace
