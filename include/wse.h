/* wse: ONVIF event subscription filters and event serialization on a platform event library.
 *
 * Conventions of this header:
 * - Every string and object a function returns is new and belongs to the caller: strings are
 *   released with g_free(), subscription expressions with the platform library's own release.
 * - String arguments stay the caller's; the library keeps copies of what it needs.
 * - A function that can fail returns a gboolean (TRUE on success) and takes a GError **error as
 *   its last argument, which may be NULL to discard the error. Errors are in the WSE_ERROR domain.
 * - Object arguments (filters, serializers, events, notifications) must not be NULL.
 * - A filter or serializer is used by one thread at a time; different ones are independent.
 */
#ifndef WSE_H
#define WSE_H

#include <glib.h>

#include "platform_event.h"

G_BEGIN_DECLS

#if defined(WSE_COMPILATION)
#define WSE_API __attribute__((visibility("default")))
#else
#define WSE_API
#endif

/**
 * WSE_ERROR:
 *
 * The error domain of every error this library reports.
 */
#define WSE_ERROR (wse_error_quark())

/**
 * WseError:
 * @WSE_ERROR_TOPIC_DIALECT: a topic expression's dialect is absent, empty or not supported
 * @WSE_ERROR_CONTENT_DIALECT: a message content filter's dialect is not supported
 * @WSE_ERROR_TOPIC_PARSE: a topic expression does not parse
 * @WSE_ERROR_CONTENT_PARSE: a message content filter does not parse
 * @WSE_ERROR_NO_MATCH: the whole filter can match no event
 * @WSE_ERROR_TOO_COMPLEX: the filter is too large or too deeply nested to convert
 *
 * Error codes in the #WSE_ERROR domain. New codes may be added in later versions.
 */
typedef enum {
  WSE_ERROR_TOPIC_DIALECT = 0,
  WSE_ERROR_CONTENT_DIALECT = 1,
  WSE_ERROR_TOPIC_PARSE = 2,
  WSE_ERROR_CONTENT_PARSE = 3,
  WSE_ERROR_NO_MATCH = 4,
  WSE_ERROR_TOO_COMPLEX = 5
} WseError;

/**
 * wse_error_quark:
 *
 * Returns: the quark of the #WSE_ERROR domain, "ws-event-error-quark".
 */
WSE_API GQuark wse_error_quark(void);

/**
 * WseFilter:
 *
 * The subscription filter of one subscribe request: its topic expressions and message content
 * filters. Opaque.
 */
typedef struct _WseFilter WseFilter;

/**
 * wse_filter_new:
 *
 * Returns: (transfer full): a new, empty filter; free it with wse_filter_free().
 */
WSE_API WseFilter *wse_filter_new(void);

/**
 * wse_filter_free:
 * @filter: a filter
 *
 * Releases the filter with all its entries and their compiled trees.
 */
WSE_API void wse_filter_free(WseFilter *filter);

/**
 * wse_filter_add_topic_expression:
 * @filter: a filter
 * @onvif_prefix: (nullable): the prefix the request binds to the ONVIF topic name space
 * @vimo_prefix: (nullable): the prefix the request binds to the vendor's topic name space
 * @dialect: (nullable): the topic expression dialect URI
 * @expression: the topic expression text
 *
 * Appends a topic expression to @filter, with the two prefixes rewritten into the library's
 * name-space words. Nothing is validated here: a bad dialect or expression is reported by the
 * conversions.
 */
WSE_API void wse_filter_add_topic_expression(WseFilter *filter, const char *onvif_prefix,
                                             const char *vimo_prefix, const char *dialect,
                                             const char *expression);

/**
 * wse_filter_add_message_content:
 * @filter: a filter
 * @dialect: the message content filter dialect URI
 * @text: the message content filter text
 *
 * Appends a message content filter to @filter unchanged. Nothing is validated here.
 */
WSE_API void wse_filter_add_message_content(WseFilter *filter, const char *dialect,
                                            const char *text);

/**
 * wse_filter_to_subscription:
 * @filter: a filter
 * @subscription: (out) (optional): location for the new subscription expression, or %NULL to
 *   validate the filter only (then no platform call is made)
 * @error: (nullable): return location for a #GError
 *
 * Converts @filter into one platform subscription expression: all entries must hold at once,
 * each alternative of the expression is one way for them to hold. Entries are compiled on first
 * use and stay compiled.
 *
 * Returns: %TRUE on success, with a new subscription expression (transfer full) stored in
 *   @subscription when given; %FALSE with @error set and nothing stored otherwise.
 */
WSE_API gboolean wse_filter_to_subscription(WseFilter *filter, SubscribeExpression **subscription,
                                            GError **error);

/**
 * wse_filter_to_url_params:
 * @filter: a filter
 * @url_params: (out): location for the new text, released with g_free()
 * @error: (nullable): return location for a #GError
 *
 * Writes @filter as the URL parameters "eventtopic=" and "eventcontent=".
 *
 * Returns: %TRUE with the text stored in @url_params; %FALSE with @error set and @url_params
 *   unchanged when an entry does not compile.
 */
WSE_API gboolean wse_filter_to_url_params(WseFilter *filter, char **url_params, GError **error);

/**
 * wse_url_params_to_subscription:
 * @topic_value: (nullable): the value of the "eventtopic=" parameter
 * @content_value: (nullable): the value of the "eventcontent=" parameter, still URL-encoded
 * @subscription: (out) (optional): location for the new subscription expression, or %NULL to
 *   validate only
 * @error: (nullable): return location for a #GError
 *
 * Makes a subscription expression from the two URL parameter values, as
 * wse_filter_to_subscription() does for the filter they describe.
 *
 * Returns: %TRUE on success; %FALSE with @error set and nothing stored otherwise.
 */
WSE_API gboolean wse_url_params_to_subscription(const char *topic_value, const char *content_value,
                                                SubscribeExpression **subscription, GError **error);

/**
 * wse_event_get_topic:
 * @event: a platform event
 *
 * Returns: (transfer full): the topic of @event in WS-Topics form, such as
 *   "tns1:Device/Trigger/Relay"; "" when it has no topic level.
 */
WSE_API char *wse_event_get_topic(Event *event);

/**
 * wse_notification_get_topic:
 * @notification: a platform notification
 *
 * Returns: (transfer full): the topic of @notification, as wse_event_get_topic() builds it.
 */
WSE_API char *wse_notification_get_topic(Notification *notification);

/**
 * wse_event_get_producer_reference:
 *
 * Builds the producer reference URI "uri://<id>/ProducerReference" from the device's discovery
 * UUID file.
 *
 * Returns: (transfer full) (nullable): the URI, or %NULL when the file cannot be opened or holds
 *   no word.
 */
WSE_API char *wse_event_get_producer_reference(void);

/**
 * WsePropertyResult:
 * @WSE_PROPERTY_INITIALIZED: first event of a property instance; a copy is now stored
 * @WSE_PROPERTY_CHANGED: a stored instance has new content; the stored copy was replaced
 * @WSE_PROPERTY_DELETED: the event deletes a stored instance; the stored copy was dropped
 * @WSE_PROPERTY_IGNORE: nothing follows from the event
 * @WSE_PROPERTY_NOT_PROPERTY: the event is no property event
 *
 * What a property event amounts to.
 */
typedef enum {
  WSE_PROPERTY_INITIALIZED = 0,
  WSE_PROPERTY_CHANGED = 1,
  WSE_PROPERTY_DELETED = 2,
  WSE_PROPERTY_IGNORE = 3,
  WSE_PROPERTY_NOT_PROPERTY = 4
} WsePropertyResult;

/**
 * WseEventSerializer:
 *
 * Remembers the last event of every property instance it has seen. Opaque.
 */
typedef struct _WseEventSerializer WseEventSerializer;

/**
 * WseNotificationSerializer:
 *
 * Decides about property notifications; holds no state. Opaque.
 */
typedef struct _WseNotificationSerializer WseNotificationSerializer;

/**
 * wse_event_serializer_new:
 *
 * Returns: (transfer full): a new serializer with no stored event.
 */
WSE_API WseEventSerializer *wse_event_serializer_new(void);

/**
 * wse_event_serializer_free:
 * @serializer: a serializer
 *
 * Releases every stored copy and the serializer.
 */
WSE_API void wse_event_serializer_free(WseEventSerializer *serializer);

/**
 * wse_event_serializer_reset_properties:
 * @serializer: a serializer
 *
 * Forgets every stored property instance: the next event of any instance counts as new.
 */
WSE_API void wse_event_serializer_reset_properties(WseEventSerializer *serializer);

/**
 * wse_event_serializer_handle_property:
 * @serializer: a serializer
 * @event: a platform event, which stays the caller's
 *
 * Decides whether @event must be sent, and updates the stored copies accordingly.
 *
 * Returns: what the event amounts to.
 */
WSE_API WsePropertyResult wse_event_serializer_handle_property(WseEventSerializer *serializer,
                                                               Event *event);

/**
 * wse_event_serializer_remove_from_list:
 * @serializer: a serializer
 * @event: a platform event
 *
 * Drops the newest stored copy with the global id of @event, if there is one.
 */
WSE_API void wse_event_serializer_remove_from_list(WseEventSerializer *serializer, Event *event);

/**
 * wse_notification_serializer_new:
 *
 * Returns: (transfer full): a new notification serializer.
 */
WSE_API WseNotificationSerializer *wse_notification_serializer_new(void);

/**
 * wse_notification_serializer_free:
 * @serializer: a notification serializer
 */
WSE_API void wse_notification_serializer_free(WseNotificationSerializer *serializer);

/**
 * wse_notification_serializer_reset_properties:
 * @serializer: a notification serializer
 *
 * Does nothing: the notification serializer holds no state.
 */
WSE_API void wse_notification_serializer_reset_properties(WseNotificationSerializer *serializer);

/**
 * wse_notification_serializer_handle_property:
 * @serializer: a notification serializer
 * @notification: a platform notification
 *
 * Returns: %WSE_PROPERTY_DELETED for a notification that reports a deletion and is not internal,
 *   %WSE_PROPERTY_IGNORE otherwise.
 */
WSE_API WsePropertyResult wse_notification_serializer_handle_property(
    WseNotificationSerializer *serializer, Notification *notification);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseFilter, wse_filter_free)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseEventSerializer, wse_event_serializer_free)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseNotificationSerializer, wse_notification_serializer_free)

G_END_DECLS

#endif /* WSE_H */
