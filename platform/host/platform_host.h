/* SPDX-License-Identifier: MIT */
/* Extras of the host stand-in platform library: building events and notifications, reading back
 * subscription expressions, counting live events, and making the next call of a kind fail.
 * Tests and tools use these to look inside what wse produces; wse itself never calls them. A
 * vendor provides the same functions in an adapter over its own library to run the tests
 * against it (docs/platform.md). */
#ifndef WSE_PLATFORM_HOST_H
#define WSE_PLATFORM_HOST_H

#include "platform_event.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Events: no items, no tags, not internal, not property, a fresh global id (counting up from 1). */
Event *event_new(void);
/* Appends an item (value and name_space may be NULL; strings are copied); returns its index. */
int event_add_item(Event *event, const char *key, const char *value, const char *name_space);
void event_add_tag(Event *event, const char *tag);
void event_add_tag_at(Event *event, int index, const char *tag);
void event_set_internal(Event *event, int yes);
void event_set_property(Event *event, int yes);
void event_set_global_id(Event *event, unsigned int id);
/* Events allocated (new and copies) and not yet freed. */
int event_live_count(void);

/* Notifications */
Notification *notification_new(void);
void notification_add_item(Notification *notification, const char *key, const char *value,
                           const char *name_space);
void notification_set_internal(Notification *notification, int yes);
void notification_set_type_deleted(Notification *notification, int yes);
void notification_free(Notification *notification);

/* Subscription expressions: the recorded calls joined by "; " (g_free), "" when there are none. */
char *subscribe_expression_to_string(SubscribeExpression *expression);
/* 1 when all conditions of some alternative hold for the event, or when there are none. */
int subscribe_expression_matches(SubscribeExpression *expression, Event *event);
void subscribe_expression_free(SubscribeExpression *expression);
/* Makes the next subscribe_expression_new() of the process return NULL, as a platform out of
 * memory does; the calls after it succeed again. Returns 1, or 0 on a platform that cannot
 * arrange this. */
int subscribe_expression_fail_next_new(void);

/* CGI: makes the next CGI_encode() of the process return NULL, as a library out of memory does;
 * the calls after it succeed again. Returns 1, or 0 on a platform that cannot arrange this. */
int CGI_fail_next_encode(void);

#ifdef __cplusplus
}
#endif

#endif /* WSE_PLATFORM_HOST_H */
