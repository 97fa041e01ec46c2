/* SPDX-License-Identifier: MIT */
/* The events the service plays, in the format of examples/events.txt, as property events; the
 * topics it can send (its TopicSet) and the current state of every property instance. */
#ifndef EVD_EVENTS_H
#define EVD_EVENTS_H

#include <glib.h>

#include "platform_event.h"

G_BEGIN_DECLS

/* One line of an events file, or "delete " and such a line: a property event whose topic levels
 * are the items topic0, topic1, ..., whose last other item is its data and whose other items
 * are its source (so "Source=VideoSource_1 State=true" says the state of one video source).
 * NULL with error set for a malformed line; an empty line or a comment gives NULL and no
 * error. */
Event *evd_event_parse(const char *line, const char *name, GError **error);

/* The tt:Message element of event (g_free), with the property operation when not NULL. */
char *evd_event_message(Event *event, const char *property_operation, gint64 now_us);

/* The topics of the TopicSet, with the items their messages carry. */
typedef struct _EvdTopicSet EvdTopicSet;
EvdTopicSet *evd_topic_set_new(void);
void evd_topic_set_free(EvdTopicSet *set);
void evd_topic_set_add(EvdTopicSet *set, Event *event);
/* The wstop:TopicSet element (g_free). */
char *evd_topic_set_xml(const EvdTopicSet *set);

/* The last event of every property instance (at most max of them; past it the oldest is
 * forgotten). */
typedef struct _EvdStates EvdStates;
EvdStates *evd_states_new(guint max);
void evd_states_free(EvdStates *states);
/* Records event as its instance's state, or drops the instance for a deletion. */
void evd_states_update(EvdStates *states, Event *event);
/* The current states, oldest first (borrowed). */
GPtrArray *evd_states_list(EvdStates *states);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(EvdTopicSet, evd_topic_set_free)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(EvdStates, evd_states_free)

G_END_DECLS

#endif /* EVD_EVENTS_H */
