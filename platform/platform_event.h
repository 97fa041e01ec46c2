/* SPDX-License-Identifier: MIT */
/* Declarations of the device's platform event library, as far as wse calls it.
 *
 * Events, notifications, inspectables and subscription expressions are opaque handles of the
 * platform. Strings it returns are borrowed: callers never free them and copy what they keep.
 * Yes/no results are ints; zero means no. On a device the real library provides these symbols;
 * on a host the stand-in library libwse-platform does.
 */
#ifndef WSE_PLATFORM_EVENT_H
#define WSE_PLATFORM_EVENT_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _Event Event;
typedef struct _Notification Notification;
typedef struct _Inspectable Inspectable;
typedef struct _SubscribeExpression SubscribeExpression;

/* Events */
int event_is_internal(Event *event);
int event_is_property(Event *event);
int event_has_tag(Event *event, const char *tag);
int event_get_key_count(Event *event);
const char *event_get_key_at(Event *event, int index);
int event_get_index(Event *event, const char *key);
const char *event_get_name_space_at(Event *event, int index);
const char *event_get_value_at(Event *event, int index);
/* 0, or one fixed non-zero value when the item carries the tag (comparable across events). */
int event_has_tag_at(Event *event, int index, const char *tag);
const char *event_get_value(Event *event, const char *key);
const char *event_get_name_space(Event *event, const char *key);
/* A handle on the event's content, owned by the event. */
Inspectable *event_get_inspectable(Event *event);
int inspectable_is_equal(Inspectable *a, Inspectable *b);
unsigned int event_get_global_id(Event *event);
Event *event_copy(Event *event);
void event_free(Event *event);

/* Notifications */
const char *notification_get_value(Notification *notification, const char *key);
const char *notification_get_name_space(Notification *notification, const char *key);
int notification_is_internal(Notification *notification);
int notification_is_type_deleted(Notification *notification);

/* Subscription expressions. Each add call adds one condition to the current alternative;
 * set_name_space gives the key just added its topic name space; or closes the alternative and
 * opens the next. String arguments live only during the call. */
SubscribeExpression *subscribe_expression_new(void);
int subscribe_expression_add_key(SubscribeExpression *expression, const char *key);
int subscribe_expression_add_value(SubscribeExpression *expression, const char *value);
int subscribe_expression_add_key_value(SubscribeExpression *expression, const char *key,
                                       const char *value);
int subscribe_expression_add_not_key(SubscribeExpression *expression, const char *key);
int subscribe_expression_add_not_value(SubscribeExpression *expression, const char *value);
int subscribe_expression_add_key_not_value(SubscribeExpression *expression, const char *key,
                                           const char *value);
int subscribe_expression_set_name_space(SubscribeExpression *expression, const char *key,
                                        const char *prefix);
int subscribe_expression_or(SubscribeExpression *expression);

#ifdef __cplusplus
}
#endif

#endif /* WSE_PLATFORM_EVENT_H */
