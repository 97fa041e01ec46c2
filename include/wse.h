/* SPDX-License-Identifier: MIT */
/* wse: ONVIF event subscription filters and event serialization on a platform event library.
 *
 * Conventions of this header:
 * - Every string and object a function returns is new and belongs to the caller: strings are
 *   released with g_free(), subscription expressions with the platform library's
 *   subscribe_expression_free().
 * - String arguments stay the caller's; the library keeps copies of what it needs.
 * - A function that can fail returns a gboolean (TRUE on success) and takes a GError **error as
 *   its last argument, which may be NULL to discard the error. Errors are in the WSE_ERROR domain.
 * - Object arguments (filters, serializers, events, notifications) must not be NULL. Passing
 *   NULL where it is not allowed is a programming error, which g_return_if_fail() checks report
 *   as a critical warning.
 * - A filter or serializer is used by one thread at a time; different ones are independent.
 * - Allocation failure ends the process, as it does in GLib. No C++ exception leaves the
 *   library: one raised inside ends the process instead of unwinding into the caller.
 *
 * Filter text comes from remote clients and is treated as untrusted input: every malformed or
 * unsupported filter is reported as a GError.
 */
#ifndef WSE_H
#define WSE_H

#include <glib.h>

#include "platform_event.h"
#include "wse-dialects.h"
#include "wse-version.h"

G_BEGIN_DECLS

#if defined(WSE_COMPILATION)
#define WSE_API __attribute__((visibility("default")))
#else
#define WSE_API
#endif

/* To C++ the functions are what they are to C: none of them throws. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define WSE_NOEXCEPT noexcept
#else
#define WSE_NOEXCEPT
#endif

/**
 * wse_get_major_version:
 *
 * The major version of the library a program runs with, which may be newer than the headers it
 * was compiled against (#WSE_MAJOR_VERSION).
 *
 * Returns: the major version of the library
 *
 * Since: 0.3
 */
WSE_API guint wse_get_major_version(void) WSE_NOEXCEPT;

/**
 * wse_get_minor_version:
 *
 * The minor version of the library a program runs with.
 *
 * Returns: the minor version of the library
 *
 * Since: 0.3
 */
WSE_API guint wse_get_minor_version(void) WSE_NOEXCEPT;

/**
 * wse_get_micro_version:
 *
 * The micro version of the library a program runs with.
 *
 * Returns: the micro version of the library
 *
 * Since: 0.3
 */
WSE_API guint wse_get_micro_version(void) WSE_NOEXCEPT;

/**
 * wse_check_version:
 * @required_major: the major version required
 * @required_minor: the minor version required
 * @required_micro: the micro version required
 *
 * Checks at run time that the library a program runs with has the interface of the version
 * given, usually #WSE_MAJOR_VERSION, #WSE_MINOR_VERSION and #WSE_MICRO_VERSION of the headers
 * it was compiled against:
 * |[<!-- language="C" -->
 * const char *mismatch =
 *     wse_check_version(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION);
 * if (mismatch != NULL)
 *   g_error("libwse: %s", mismatch);
 * ]|
 * The library is compatible when its major version is @required_major and its minor and micro
 * versions are those given or newer; while the major version is 0, a new minor version may
 * change the interface, so that its minor version must then be @required_minor.
 *
 * Returns: (nullable): %NULL when the library is compatible; otherwise a static string, which
 *   must not be freed, that says how it differs, such as "wse version too old (minor
 *   mismatch)"
 *
 * Since: 0.3
 */
WSE_API const char *wse_check_version(guint required_major, guint required_minor,
                                      guint required_micro) WSE_NOEXCEPT;

/**
 * SECTION:errors
 * @section_id: wse-errors
 * @title: Errors
 * @short_description: the error domain and its codes
 * @include: wse.h
 *
 * Every failure of a conversion is a #GError in the #WSE_ERROR domain, whose code is a
 * #WseError and whose message names the text at fault, for example "failed to parse topic
 * expression 'onvif:VideoSource/ Motion'". Filters come from remote clients, so a rejected
 * filter is the expected outcome of a client's mistake, not a fault of the daemon.
 *
 * %WSE_ERROR_FAILED is the one code that is no verdict on the filter: the device could not
 * carry out the conversion (the platform library made no subscription expression, the CGI
 * library encoded nothing, the library's types could not be registered, or the daemon passed
 * an add function an argument that it refused). A conversion
 * never reports success without the subscription or text it was asked for.
 *
 * Programming errors are not reported as errors: a %NULL where the documentation does not
 * allow it is caught by a g_return_if_fail() check, which logs a critical message in the log
 * domain "wse" (it reads "wse-CRITICAL" and names the function) and returns. An add function
 * that refuses an argument this way (a %NULL text) also marks its filter: the filter lacks an
 * entry of the request, so every later conversion of it fails with %WSE_ERROR_FAILED and a
 * message that names the refused call, rather than make a subscription with fewer conditions,
 * which would deliver more events than the client asked for.
 */

/**
 * SECTION:filters
 * @section_id: wse-filters
 * @title: Filters
 * @short_description: the filter of a subscribe request and its platform subscription
 * @include: wse.h
 *
 * A #WseFilter holds what a subscribe request filters on: its topic expressions (dialects
 * %WSE_DIALECT_CONCRETE_SET and %WSE_DIALECT_CONCRETE) and message content filters (dialects
 * %WSE_DIALECT_ITEM_FILTER and %WSE_DIALECT_ITEM_FILTER_URLENCODED). A daemon creates one per
 * request, adds every expression of the request as it stands, converts the filter with
 * wse_filter_to_subscription() and frees it.
 *
 * Every topic expression and every message content filter of one filter must hold at once,
 * as WS-BaseNotification has it: the subscription matches the events that satisfy all of
 * them. Within one topic expression, the paths separated by "|" are alternatives. A filter
 * that contradicts itself, such as two topic expressions that name different paths, is
 * accepted: its subscription has alternatives that no event satisfies. Only a filter whose
 * normal form is plainly false fails with %WSE_ERROR_NO_MATCH: one with a content filter whose
 * item tests can never hold, such as boolean(//ElementItem[\@Name="A"]) (an //ElementItem
 * test never matches) or boolean(//SimpleItem[\@Name="A" and \@Name="B"]) (one item with two
 * names). An item test must have a predicate: boolean(//ElementItem) alone is a
 * %WSE_ERROR_CONTENT_PARSE.
 *
 * The subscription expression belongs to the caller, who releases it with the platform
 * library's subscribe_expression_free() when the subscription ends (on a host, the stand-in
 * for the platform library declares it in platform_host.h).
 */

/**
 * SECTION:url-params
 * @section_id: wse-url-params
 * @title: URL parameters
 * @short_description: a filter written as "eventtopic=" and "eventcontent=", and read back
 * @include: wse.h
 *
 * A filter can travel in a URL or a stored query as the two parameters "eventtopic=" (the topic
 * expressions, with the prefixes "onvif" and "vimo") and "eventcontent=" (the message content
 * filters, URL-encoded). wse_filter_to_url_params() writes them, and
 * wse_url_params_to_subscription() makes the same subscription again from their values.
 *
 * Decoding: the "eventtopic=" value is used as it stands, and nothing in it is decoded (a
 * "\%3A" stays three characters, and the expression fails to parse); the values the library
 * writes need no escapes. The "eventcontent=" value is URL-decoded exactly once, by the
 * platform's CGI library (CGI_decode()), before it is parsed: "\%2522" becomes "\%22" in the
 * filter text, not a double quote. A daemon that takes the values from a URL's query therefore
 * passes the content value as the query holds it, without decoding it itself.
 */

/**
 * SECTION:run-time-limits
 * @section_id: wse-run-time-limits
 * @title: Limits at run time
 * @short_description: tighter bounds for one filter or one URL form, without rebuilding
 * @include: wse.h
 *
 * The bounds on what one request may cost are build options (the chapter "Limits and
 * resources" has them, and the rule of what a request costs within them). Their values are the
 * defaults of every filter and the ceilings of what a daemon may set: a daemon shipped for
 * several device models, or one that serves a trusted local client beside remote ones, makes a
 * #WseLimits, lowers the bounds it wants lower, and passes it to wse_filter_new_with_limits()
 * or to the URL form (wse_url_params_to_subscription_with_limits(),
 * wse_url_query_to_subscription()). The budget rule holds with the values set, as it does
 * with the build's. A request past a bound fails with %WSE_ERROR_TOO_COMPLEX, whose message
 * names the bound and its value in effect.
 */

/**
 * SECTION:topics
 * @section_id: wse-topics
 * @title: Topics and producer reference
 * @short_description: the topic string of an outgoing message, and the URI that names the
 *   device
 * @include: wse.h
 *
 * An outgoing notification message carries the topic of its event in WS-Topics form, such as
 * "tns1:Device/Trigger/Relay", and a producer reference, a URI that names the device. Platform
 * events and notifications carry their topic as the items topic0, topic1, ... (up to topic99),
 * whose values are the level names and whose name spaces are the prefixes of the levels.
 */

/**
 * SECTION:serializers
 * @section_id: wse-serializers
 * @title: Property event serializers
 * @short_description: whether a property event must be sent, or repeats what was reported
 * @include: wse.h
 *
 * A property event reports the state of one instance of a property, and the platform may
 * report the same state more than once. A #WseEventSerializer, one per event consumer, keeps a
 * copy of the last event of every property instance it is shown and tells the daemon whether
 * an event is a new state, a changed one, the deletion of an instance, or nothing new. A
 * #WseNotificationSerializer answers the same question for platform notifications, which carry
 * their own verdict.
 *
 * The event serializer reads these tags of platform events (event_has_tag() and
 * event_has_tag_at()):
 *
 * - "onvif-source" on an item: a source item, such as the video source a motion alarm is
 *   about. Its value is part of the instance's identity.
 * - "onvif-key" on an item: a key item, such as the token of a relay. Its value is part of the
 *   instance's identity.
 * - "onvif-data" on an item: a data item, the instance's state. Its value is not compared:
 *   whether the state changed is the platform's content comparison
 *   (inspectable_is_equal()).
 * - "onvif-delete" on the event: the event deletes its property instance.
 *
 * The topic level items topic0 to topic99 are part of the identity too. Two events belong to
 * the same instance when they have the same item keys, each in the same name space and with
 * the same three item tags, and the same values of the topic level, source and key items.
 * Every other item, data items among them, counts for the identity by its key, name space and
 * tags only, not by its value. Internal events and events that are no property events
 * (event_is_internal(), event_is_property()) are never stored.
 */

/**
 * WSE_ERROR:
 *
 * The error domain of every error this library reports.
 *
 * Since: 0.1
 */
#define WSE_ERROR (wse_error_quark())

/**
 * WseError:
 * @WSE_ERROR_TOPIC_DIALECT: a topic expression's dialect is absent, empty or not supported
 * @WSE_ERROR_CONTENT_DIALECT: a message content filter's dialect is not supported
 * @WSE_ERROR_TOPIC_PARSE: a topic expression does not parse
 * @WSE_ERROR_CONTENT_PARSE: a message content filter does not parse
 * @WSE_ERROR_NO_MATCH: the whole filter can match no event
 * @WSE_ERROR_TOO_COMPLEX: the filter is past one of the bounds on what one request may cost
 *   (its bytes, entries, alternatives, tests, depth, or the bytes its subscription would hand
 *   the platform); the message names the bound. See the chapter "Limits and resources".
 * @WSE_ERROR_FAILED: the conversion could not be carried out for a reason outside the filter,
 *   such as the platform failing to make a subscription, or an add function that refused a
 *   caller's argument (since 0.3). Since: 0.2
 *
 * Error codes in the #WSE_ERROR domain. New codes may be added in later versions.
 *
 * Since: 0.1
 */
typedef enum {
  WSE_ERROR_TOPIC_DIALECT = 0,
  WSE_ERROR_CONTENT_DIALECT = 1,
  WSE_ERROR_TOPIC_PARSE = 2,
  WSE_ERROR_CONTENT_PARSE = 3,
  WSE_ERROR_NO_MATCH = 4,
  WSE_ERROR_TOO_COMPLEX = 5,
  WSE_ERROR_FAILED = 6
} WseError;

/**
 * wse_error_quark:
 *
 * The error domain of the library, registered on first use. Use #WSE_ERROR rather than calling
 * this directly.
 *
 * Returns: the quark of the #WSE_ERROR domain, "ws-event-error-quark".
 *
 * Since: 0.1
 */
WSE_API GQuark wse_error_quark(void) WSE_NOEXCEPT;

/**
 * wse_error_to_fault:
 * @error: an error, such as one that wse_filter_to_subscription() set
 *
 * Names the fault that a daemon answers a Subscribe or CreatePullPointSubscription request
 * with when converting its filter failed with @error: the local name of one of the Subscribe
 * faults of WS-BaseNotification 1.3, in the name space "http://docs.oasis-open.org/wsn/b-2"
 * (usually written with the prefix wsnt).
 *
 * <table>
 *   <title>The fault of each code</title>
 *   <tgroup cols="4">
 *     <thead><row><entry>Code</entry><entry>Fault</entry><entry>Its text</entry>
 *       <entry>Why</entry></row></thead>
 *     <tbody>
 *       <row><entry>%WSE_ERROR_TOPIC_DIALECT (0)</entry>
 *         <entry>TopicExpressionDialectUnknownFault</entry>
 *         <entry>the Dialect the request gave, or that it gave none</entry>
 *         <entry>the fault WS-BaseNotification defines for exactly this case</entry></row>
 *       <row><entry>%WSE_ERROR_CONTENT_DIALECT (1)</entry>
 *         <entry>InvalidMessageContentExpressionFault</entry>
 *         <entry>the Dialect the request gave, or that it gave none, and the dialects
 *           supported</entry>
 *         <entry>WS-BaseNotification defines no dialect fault for MessageContent; an
 *           expression of an unknown dialect cannot be evaluated, and this is the fault
 *           about the MessageContent element</entry></row>
 *       <row><entry>%WSE_ERROR_TOPIC_PARSE (2)</entry>
 *         <entry>InvalidTopicExpressionFault</entry>
 *         <entry>the topic expression as the request wrote it</entry>
 *         <entry>the expression does not follow its dialect</entry></row>
 *       <row><entry>%WSE_ERROR_CONTENT_PARSE (3)</entry>
 *         <entry>InvalidMessageContentExpressionFault</entry>
 *         <entry>the error's message, which names the character where the text stops
 *           parsing</entry>
 *         <entry>the expression does not follow its dialect</entry></row>
 *       <row><entry>%WSE_ERROR_NO_MATCH (4)</entry>
 *         <entry>InvalidMessageContentExpressionFault</entry>
 *         <entry>that the message content filter can match no event</entry>
 *         <entry>only a message content filter makes a filter false on its face (an
 *           //ElementItem test, or two names asked of one item), so the client must change
 *           that expression; InvalidFilterFault would have to list unknown filter elements,
 *           and there are none</entry></row>
 *       <row><entry>%WSE_ERROR_TOO_COMPLEX (5)</entry>
 *         <entry>SubscribeCreationFailedFault</entry>
 *         <entry>that the filter is too large for the device, and a smaller one is
 *           accepted</entry>
 *         <entry>the filter is valid; the device refuses to make a subscription of that
 *           size</entry></row>
 *       <row><entry>%WSE_ERROR_FAILED (6)</entry>
 *         <entry>SubscribeCreationFailedFault</entry>
 *         <entry>that the device could not create the subscription; not the error's
 *           message, which is about the device rather than the request</entry>
 *         <entry>the request may be right, the device failed; this is the only code that is
 *           no fault of the client's (a SOAP Receiver fault, the others Sender
 *           faults)</entry></row>
 *       <row><entry>a code added after this version</entry>
 *         <entry>SubscribeCreationFailedFault</entry>
 *         <entry>that the device could not create the subscription</entry>
 *         <entry>it is a valid answer to any Subscribe that fails, and the request is still
 *           refused</entry></row>
 *     </tbody>
 *   </tgroup>
 * </table>
 *
 * Returns: (nullable): the fault's local name, a static string that must not be freed, such
 *   as "InvalidTopicExpressionFault"; %NULL when @error is not in the #WSE_ERROR domain.
 *
 * Since: 0.2
 */
WSE_API const char *wse_error_to_fault(const GError *error) WSE_NOEXCEPT;

/**
 * WseFilter:
 *
 * The subscription filter of one subscribe request: its topic expressions and message content
 * filters. Opaque.
 *
 * Since: 0.1
 */
typedef struct _WseFilter WseFilter;

/**
 * wse_error_to_fault_code:
 * @error: an error, such as one that wse_filter_to_subscription() set
 *
 * The SOAP fault code of the fault that wse_error_to_fault() names: "Sender" when the request
 * is at fault, which is every code but %WSE_ERROR_FAILED, and "Receiver" when the device is
 * (%WSE_ERROR_FAILED, and any code added after this version). SOAP 1.2 writes it as the
 * env:Value of the env:Code, qualified by the envelope's name space (env:Sender); SOAP 1.1
 * calls the two codes Client and Server.
 *
 * Returns: (nullable): "Sender" or "Receiver", a static string that must not be freed; %NULL
 *   when @error is not in the #WSE_ERROR domain.
 *
 * Since: 0.3
 */
WSE_API const char *wse_error_to_fault_code(const GError *error) WSE_NOEXCEPT;

/**
 * wse_error_to_fault_reason:
 * @error: an error that a conversion of @filter set
 * @filter: (nullable): the filter whose last conversion set @error, or %NULL when there is
 *   none (an error of wse_url_params_to_subscription())
 *
 * Writes the reason of the fault for the client: what is wrong with its request, in its own
 * terms, naming the entry at fault by its kind and number in the request (counted from 1 per
 * kind, in the order they were added), such as "message content filter 2 is no ItemFilter
 * expression: it stops making sense around character 14 of its text". It quotes no more than
 * the first 80 bytes of a client's string, as valid UTF-8, and names none of the parser's
 * tokens. Without @filter, or for an error of the filter as a whole, no entry is named.
 *
 * What goes where in a SOAP fault: wse_error_to_fault_code() is the env:Code, this reason the
 * env:Reason's env:Text (xml:lang "en"), and the element named by wse_error_to_fault(), in
 * the name space of WS-BaseNotification, is the env:Detail, whose wsrf-bf:Description may
 * repeat the reason. The error's own message is for the daemon's log: it quotes the
 * library's form of the request, such as its prefixes rewritten into "onvif" and "vimo".
 *
 * Returns: (transfer full) (nullable): the reason, to be freed with g_free(); %NULL when
 *   @error is not in the #WSE_ERROR domain.
 *
 * Since: 0.3
 */
WSE_API char *wse_error_to_fault_reason(const GError *error, const WseFilter *filter) WSE_NOEXCEPT;

/**
 * WseLimit:
 * @WSE_LIMIT_FILTER_BYTES: bytes of the texts of one filter, with the prefixes of its topic
 *   expressions (for the URL form: the two values), the build option WSE_MAX_FILTER_BYTES
 * @WSE_LIMIT_ENTRIES: topic expressions and message content filters of one filter,
 *   WSE_MAX_ENTRIES
 * @WSE_LIMIT_DISJUNCTS: alternatives of a subscription, WSE_MAX_DISJUNCTS
 * @WSE_LIMIT_TESTS: tests of a subscription, all alternatives together, WSE_MAX_TESTS
 * @WSE_LIMIT_FILTER_DEPTH: levels of the deepest message content filter tree,
 *   WSE_MAX_FILTER_DEPTH
 * @WSE_LIMIT_SUBSCRIPTION_BYTES: bytes of keys, values and prefixes handed to the platform for
 *   one subscription, WSE_MAX_SUBSCRIPTION_BYTES
 * @WSE_LIMIT_TREE_BYTES: bytes of strings that the trees of one filter's message content
 *   filters own, WSE_MAX_TREE_BYTES
 *
 * The bounds on one request that a daemon may lower at run time. New bounds may be added in
 * later versions.
 *
 * Since: 0.3
 */
typedef enum {
  WSE_LIMIT_FILTER_BYTES = 0,
  WSE_LIMIT_ENTRIES = 1,
  WSE_LIMIT_DISJUNCTS = 2,
  WSE_LIMIT_TESTS = 3,
  WSE_LIMIT_FILTER_DEPTH = 4,
  WSE_LIMIT_SUBSCRIPTION_BYTES = 5,
  WSE_LIMIT_TREE_BYTES = 6
} WseLimit;

/**
 * WseLimits:
 *
 * A set of values of the bounds, one per #WseLimit. Opaque; it is copied by the functions
 * that take it, so that one set serves any number of filters and threads.
 *
 * Since: 0.3
 */
typedef struct _WseLimits WseLimits;

/**
 * wse_limits_new:
 *
 * Makes a set of limits with the build's values, which are also the highest values it takes.
 *
 * Returns: (transfer full): a new set of limits; free it with wse_limits_free(), or declare it
 *   g_autoptr(WseLimits).
 *
 * Since: 0.3
 */
WSE_API WseLimits *wse_limits_new(void) WSE_NOEXCEPT;

/**
 * wse_limits_free:
 * @limits: (transfer full): a set of limits
 *
 * Releases @limits. Filters made with it keep their own copy.
 *
 * Since: 0.3
 */
WSE_API void wse_limits_free(WseLimits *limits) WSE_NOEXCEPT;

/**
 * wse_limits_set:
 * @limits: a set of limits
 * @limit: the bound to set
 * @value: its new value, at least 1
 *
 * Sets one bound of @limits. A value above the build's is taken as the build's: the build's
 * values are ceilings, which the budget of the chapter "Limits and resources" is measured
 * for. A @value of 0, or a @limit that is no #WseLimit, is a caller's bug: a critical, and
 * @limits stays as it was.
 *
 * Returns: the value now in effect for @limit, 0 after a caller's bug
 *
 * Since: 0.3
 */
WSE_API guint64 wse_limits_set(WseLimits *limits, WseLimit limit, guint64 value) WSE_NOEXCEPT;

/**
 * wse_limits_get:
 * @limits: (nullable): a set of limits, or %NULL for the build's values
 * @limit: a bound
 *
 * Reads one bound of @limits, or the build's value of it, which is also its ceiling.
 *
 * Returns: the value of @limit in @limits; 0 (with a critical) for a @limit that is no
 *   #WseLimit
 *
 * Since: 0.3
 */
WSE_API guint64 wse_limits_get(const WseLimits *limits, WseLimit limit) WSE_NOEXCEPT;

/**
 * wse_filter_new:
 *
 * Creates the filter of one subscribe request, to be filled with
 * wse_filter_add_topic_expression() and wse_filter_add_message_content() and then converted. An
 * empty filter converts into a subscription that matches every event.
 *
 * Returns: (transfer full): a new, empty filter; free it with wse_filter_free(), or declare it
 *   g_autoptr(WseFilter).
 *
 * Since: 0.1
 */
WSE_API WseFilter *wse_filter_new(void) WSE_NOEXCEPT;

/**
 * wse_filter_new_with_limits:
 * @limits: (nullable): the bounds of this filter, copied; %NULL for the build's values
 *
 * Creates a filter as wse_filter_new() does, whose adds and conversions keep the bounds of
 * @limits instead of the build's: the bytes and entries are counted as they are added, and
 * the other bounds are checked by its conversions.
 *
 * Returns: (transfer full): a new, empty filter; free it with wse_filter_free().
 *
 * Since: 0.3
 */
WSE_API WseFilter *wse_filter_new_with_limits(const WseLimits *limits) WSE_NOEXCEPT;

/**
 * wse_filter_free:
 * @filter: (transfer full): a filter
 *
 * Releases the filter with all its entries and their compiled trees. Subscription expressions
 * made from it are independent of it and stay valid.
 *
 * Since: 0.1
 */
WSE_API void wse_filter_free(WseFilter *filter) WSE_NOEXCEPT;

/**
 * wse_filter_add_topic_expression:
 * @filter: a filter
 * @onvif_prefix: (nullable): the prefix the request binds, where the TopicExpression element
 *   stands, to the ONVIF topic name space "http://www.onvif.org/ver10/topics" (usually "tns1"),
 *   or %NULL when it binds none
 * @vimo_prefix: (nullable): the prefix the request binds to the vendor's topic name space, or
 *   %NULL when it binds none; without it, only the first level of a path may carry a prefix
 * @dialect: (nullable): the TopicExpression's Dialect URI: %WSE_DIALECT_CONCRETE_SET (ONVIF
 *   ConcreteSet) or %WSE_DIALECT_CONCRETE (WS-Topics Concrete), compared exactly; %NULL when
 *   the request gives none, which the conversions refuse as %WSE_ERROR_TOPIC_DIALECT
 * @expression: the topic expression text, such as "tns1:Device/Trigger//.|tns1:VideoSource"; it
 *   must hold no white space, so trim what the XML element has around it. Not %NULL: a %NULL
 *   is refused with a critical, and every later conversion of @filter fails with
 *   %WSE_ERROR_FAILED (since 0.3)
 *
 * Appends a topic expression to @filter, with the two prefixes rewritten into the library's
 * name-space words; the strings are copied. The prefixes count against the bound on bytes like
 * the text, once per call. Nothing is validated here: a bad dialect or expression is reported
 * by the conversions (wse_filter_to_subscription(), wse_filter_to_url_params()) as
 * %WSE_ERROR_TOPIC_DIALECT or %WSE_ERROR_TOPIC_PARSE. All topic expressions and message content
 * filters of a filter must hold at once.
 *
 * Since: 0.1
 */
WSE_API void wse_filter_add_topic_expression(WseFilter *filter, const char *onvif_prefix,
                                             const char *vimo_prefix, const char *dialect,
                                             const char *expression) WSE_NOEXCEPT;

/**
 * wse_filter_add_message_content:
 * @filter: a filter
 * @dialect: (nullable): the MessageContent's Dialect URI: %WSE_DIALECT_ITEM_FILTER (ONVIF
 *   ItemFilter) or %WSE_DIALECT_ITEM_FILTER_URLENCODED (the URL-encoded ItemFilter dialect of
 *   the build), compared exactly; %NULL when the request gives none, which the conversions
 *   refuse as %WSE_ERROR_CONTENT_DIALECT
 * @text: the message content filter text, such as
 *   `boolean(//SimpleItem[@Name="Source" and @Value="1"])`; white space between its tokens is
 *   allowed. Not %NULL: a %NULL is refused with a critical, and every later conversion of
 *   @filter fails with %WSE_ERROR_FAILED (since 0.3)
 *
 * Appends a message content filter to @filter; the strings are copied unchanged. Nothing is
 * validated here: a bad dialect or text is reported by the conversions as
 * %WSE_ERROR_CONTENT_DIALECT or %WSE_ERROR_CONTENT_PARSE.
 *
 * Since: 0.1
 */
WSE_API void wse_filter_add_message_content(WseFilter *filter, const char *dialect,
                                            const char *text) WSE_NOEXCEPT;

/**
 * WseNameSpaceBinding:
 * @prefix: (nullable): the prefix, such as "tns1"; %NULL or "" for the default name space
 * @uri: (nullable): the name space the prefix is bound to; %NULL or "" when the prefix is
 *   unbound there
 *
 * One name space declaration in scope at a TopicExpression element, as the daemon's XML parser
 * reports it (libxml2's xmlGetNsList(), gSOAP's namespace table, or its own), for
 * wse_filter_add_topic_expression_in_scope(). The strings stay the caller's.
 *
 * Since: 0.3
 */
typedef struct {
  const char *prefix;
  const char *uri;
} WseNameSpaceBinding;

/**
 * WseHabits:
 * @WSE_HABIT_NONE: no habit is mended: the request is taken as it stands
 * @WSE_HABIT_NO_DIALECT: an entry without a Dialect (%NULL or "") takes
 *   %WSE_DIALECT_CONCRETE_SET (a topic expression) or %WSE_DIALECT_ITEM_FILTER (a message
 *   content filter), as clients that leave out the attribute mean
 * @WSE_HABIT_UNBOUND_TNS1: a topic expression that uses the prefix "tns1" where no binding
 *   of "tns1" is in scope has it bound to %WSE_TOPIC_NAME_SPACE_ONVIF, as clients generated
 *   from the WSDLs leave out the declaration
 * @WSE_HABIT_SINGLE_QUOTES: an ItemFilter text that holds no double quote has its single
 *   quotes read as double quotes: its strings are written between single quotes, as XPath
 *   allows and ItemFilter does not
 * @WSE_HABIT_BLANKS: white space at the ends of a topic expression and around its "|" is
 *   removed (white space anywhere else still fails to parse)
 * @WSE_HABIT_EMPTY: an entry whose text is empty or white space only is left out, as if the
 *   request had not held its element
 * @WSE_HABIT_ALL: every habit above
 *
 * What real clients do that the dialects do not allow, which an add function mends when asked:
 * each flag is off unless given, so that the functions without them keep taking the request as
 * it stands, and an add reports which habits it mended, for the daemon's log. A %NULL text is
 * never mended: it is a caller's bug, and the filter fails every conversion (see
 * wse_filter_add_topic_expression()).
 *
 * Since: 0.3
 */
typedef enum {
  WSE_HABIT_NONE = 0,
  WSE_HABIT_NO_DIALECT = 1 << 0,
  WSE_HABIT_UNBOUND_TNS1 = 1 << 1,
  WSE_HABIT_SINGLE_QUOTES = 1 << 2,
  WSE_HABIT_BLANKS = 1 << 3,
  WSE_HABIT_EMPTY = 1 << 4,
  WSE_HABIT_ALL = (1 << 5) - 1
} WseHabits;

/**
 * wse_filter_add_topic_expression_in_scope:
 * @filter: a filter
 * @dialect: (nullable): the TopicExpression's Dialect URI, as for
 *   wse_filter_add_topic_expression()
 * @expression: the topic expression text as the element holds it; not %NULL (a %NULL is
 *   refused as by wse_filter_add_topic_expression())
 * @bindings: (array length=n_bindings) (nullable): the name space declarations in scope at the
 *   TopicExpression element, the innermost first: where a prefix is bound more than once, its
 *   first binding counts. %NULL when @n_bindings is 0.
 * @n_bindings: the number of @bindings
 * @habits: the client habits to mend, %WSE_HABIT_NONE for none
 * @mended: (out) (optional): location for the habits that were mended in this entry, or %NULL
 *
 * Appends a topic expression to @filter as wse_filter_add_topic_expression() does, finding the
 * prefixes itself: every prefix that @bindings bind to %WSE_TOPIC_NAME_SPACE_ONVIF or to
 * %WSE_TOPIC_NAME_SPACE_VENDOR is rewritten into the library's word for that name space,
 * wherever it stands in the text; other prefixes stay as they are, and the default name space
 * gives no level a prefix. It needs no XML library: any parser that knows the declarations in
 * scope can fill @bindings. The prefixes bound to the two name spaces count against the bound
 * on bytes like the text, once per call; the others are read no further than the longest of
 * those.
 *
 * Since: 0.3
 */
WSE_API void wse_filter_add_topic_expression_in_scope(WseFilter *filter, const char *dialect,
                                                      const char *expression,
                                                      const WseNameSpaceBinding *bindings,
                                                      gsize n_bindings, WseHabits habits,
                                                      WseHabits *mended) WSE_NOEXCEPT;

/**
 * wse_filter_add_message_content_full:
 * @filter: a filter
 * @dialect: (nullable): the MessageContent's Dialect URI, as for
 *   wse_filter_add_message_content()
 * @text: the message content filter text; not %NULL (a %NULL is refused as by
 *   wse_filter_add_message_content())
 * @habits: the client habits to mend, %WSE_HABIT_NONE for none
 * @mended: (out) (optional): location for the habits that were mended in this entry, or %NULL
 *
 * Appends a message content filter to @filter as wse_filter_add_message_content() does, with
 * the habits of @habits mended. With the URL-encoded dialect, single quotes are looked for in
 * the decoded text.
 *
 * Since: 0.3
 */
WSE_API void wse_filter_add_message_content_full(WseFilter *filter, const char *dialect,
                                                 const char *text, WseHabits habits,
                                                 WseHabits *mended) WSE_NOEXCEPT;

/**
 * wse_filter_to_subscription:
 * @filter: a filter
 * @subscription: (out) (optional) (transfer full): location for the new subscription
 *   expression, or %NULL to validate the filter only (then no platform call is made)
 * @error: (nullable): return location for a #GError, or %NULL
 *
 * Converts @filter into one platform subscription expression: all entries must hold at once,
 * each alternative of the expression is one way for them to hold. Entries that contradict each
 * other are not detected: they give alternatives that no event satisfies. Topic level conditions
 * get the platform prefixes "tns1" (ONVIF) and "tnsvimo" (vendor) as their name spaces, whatever
 * prefixes the request used. Entries are compiled on first use and stay compiled, so a second
 * conversion of the same filter parses nothing again.
 *
 * Errors, in the #WSE_ERROR domain: first %WSE_ERROR_FAILED (since 0.3) when an add function
 * refused one of its arguments, such as a %NULL text, so that the filter lacks an entry of the
 * request; then %WSE_ERROR_TOO_COMPLEX when the filter was given
 * more bytes of text or more entries than the bounds allow, before anything is parsed; then
 * from the first entry that fails (topic entries first, in the order added):
 * %WSE_ERROR_TOPIC_DIALECT, %WSE_ERROR_TOPIC_PARSE, %WSE_ERROR_CONTENT_DIALECT,
 * %WSE_ERROR_CONTENT_PARSE, or %WSE_ERROR_TOO_COMPLEX for a content filter too deep or of too
 * many tests; then %WSE_ERROR_TOO_COMPLEX when the subscription would have too many
 * alternatives or tests, %WSE_ERROR_NO_MATCH when the filter can match no event, and
 * %WSE_ERROR_TOO_COMPLEX when the subscription would hand the platform too many bytes, checked
 * before the first platform call.
 * %WSE_ERROR_FAILED (since 0.2) when the platform library makes no subscription expression
 * (subscribe_expression_new() returns %NULL), also for a filter without conditions; then no
 * other platform function is called. %WSE_ERROR_FAILED also when the library's expression
 * node types cannot be registered because another library of the process took one of their
 * GType names ("ExpressionType", "AndOpType", ...); every conversion then fails.
 *
 * Returns: %TRUE on success, with a new subscription expression stored in @subscription when
 *   given, which the caller owns and releases with the platform library's
 *   subscribe_expression_free() (without conditions when the filter matches every event, as
 *   an empty filter does); %FALSE with @error set and nothing stored otherwise.
 *
 * Since: 0.1
 */
WSE_API gboolean wse_filter_to_subscription(WseFilter *filter, SubscribeExpression **subscription,
                                            GError **error) WSE_NOEXCEPT;

/**
 * wse_filter_to_url_params:
 * @filter: a filter
 * @url_params: (out) (transfer full): location for the new text, released with g_free()
 * @error: (nullable): return location for a #GError, or %NULL
 *
 * Writes @filter as the URL parameters "eventtopic=" and "eventcontent=", joined by "&", for
 * example "eventtopic=onvif:Device/Trigger//.&eventcontent=" and the URL-encoded text of a
 * message content filter, which begins "boolean\%28" for "boolean(". Topic expressions
 * are written with the prefixes "onvif" and "vimo" and separated by ","; message content
 * filters are URL-encoded and joined by " and " (each in parentheses when there are several).
 * An empty filter gives "eventtopic=".
 * wse_url_params_to_subscription() reads the two values back.
 *
 * Errors: %WSE_ERROR_FAILED (since 0.3) when an add function refused one of its arguments, as
 * for wse_filter_to_subscription(); %WSE_ERROR_TOO_COMPLEX for a filter given more bytes of
 * text or more entries than
 * the bounds allow (such a filter no longer holds all it was given); the compilation errors of
 * the entries (%WSE_ERROR_TOPIC_DIALECT, %WSE_ERROR_TOPIC_PARSE, %WSE_ERROR_CONTENT_DIALECT,
 * %WSE_ERROR_CONTENT_PARSE, %WSE_ERROR_TOO_COMPLEX); a filter that matches nothing is written
 * like any other. The values are URL-encoded and thus longer than the texts: the bound on
 * bytes applies to them as written when they are read back.
 * %WSE_ERROR_FAILED (since 0.2) when the CGI library encodes nothing (CGI_encode() returns
 * %NULL), or when the node types cannot be registered, as for wse_filter_to_subscription().
 *
 * Returns: %TRUE with the text stored in @url_params; %FALSE with @error set and @url_params
 *   unchanged when an entry does not compile.
 *
 * Since: 0.1
 */
WSE_API gboolean wse_filter_to_url_params(WseFilter *filter, char **url_params,
                                          GError **error) WSE_NOEXCEPT;

/**
 * wse_url_params_to_subscription:
 * @topic_value: (nullable): the value of the "eventtopic=" parameter, used as it stands,
 *   without any decoding: topic expressions separated by ",", in the ConcreteSet dialect with
 *   the prefixes "onvif" and "vimo"; %NULL when the parameter is absent
 * @content_value: (nullable): the value of the "eventcontent=" parameter, still URL-encoded as
 *   the query holds it: the library decodes it exactly once; %NULL when the parameter is
 *   absent
 * @subscription: (out) (optional) (transfer full): location for the new subscription
 *   expression, or %NULL to validate only
 * @error: (nullable): return location for a #GError, or %NULL
 *
 * Makes a subscription expression from the two URL parameter values, as
 * wse_filter_to_subscription() does for the filter they describe. The caller splits the query
 * at "&" and removes the parameter names. With both values %NULL the subscription matches every
 * event. wse_url_query_to_subscription() takes the whole query instead.
 *
 * Errors: those of wse_filter_to_subscription(), %WSE_ERROR_FAILED among them (since 0.2)
 * when the platform library makes no subscription expression; an empty piece between or after
 * "," is a %WSE_ERROR_TOPIC_PARSE. The bounds on bytes and entries apply to the two values as
 * passed, before anything is decoded or parsed: their bytes together, and the pieces of
 * @topic_value with @content_value as one more entry.
 *
 * Returns: %TRUE on success, with a new subscription expression stored in @subscription when
 *   given, which the caller owns and releases with subscribe_expression_free(); %FALSE with
 *   @error set and nothing stored otherwise.
 *
 * Since: 0.1
 */
WSE_API gboolean wse_url_params_to_subscription(const char *topic_value, const char *content_value,
                                                SubscribeExpression **subscription,
                                                GError **error) WSE_NOEXCEPT;

/**
 * wse_url_params_to_subscription_with_limits:
 * @topic_value: (nullable): the value of the "eventtopic=" parameter, as for
 *   wse_url_params_to_subscription()
 * @content_value: (nullable): the value of the "eventcontent=" parameter, as for
 *   wse_url_params_to_subscription()
 * @limits: (nullable): the bounds of this conversion; %NULL for the build's values
 * @subscription: (out) (optional) (transfer full): location for the new subscription
 *   expression, or %NULL to validate only
 * @error: (nullable): return location for a #GError, or %NULL
 *
 * Does what wse_url_params_to_subscription() does, within the bounds of @limits.
 *
 * Returns: %TRUE on success, with a new subscription expression stored in @subscription when
 *   given; %FALSE with @error set and nothing stored otherwise.
 *
 * Since: 0.3
 */
WSE_API gboolean wse_url_params_to_subscription_with_limits(const char *topic_value,
                                                            const char *content_value,
                                                            const WseLimits *limits,
                                                            SubscribeExpression **subscription,
                                                            GError **error) WSE_NOEXCEPT;

/**
 * wse_url_query_to_subscription:
 * @query: a URL's query, such as "eventtopic=onvif:Device//.&eventcontent=...", the same with
 *   its leading "?", or a whole URL with a scheme or a path from "/"
 * @limits: (nullable): the bounds of this conversion; %NULL for the build's values
 * @subscription: (out) (optional) (transfer full): location for the new subscription
 *   expression, or %NULL to validate only
 * @error: (nullable): return location for a #GError, or %NULL
 *
 * Makes the subscription of the "eventtopic=" and "eventcontent=" parameters of @query, as
 * wse_url_params_to_subscription() does for their values: it finds them in any order among
 * other parameters, which are ignored, and stops at a "#". The topic value is percent-decoded
 * once, as a URL carries it (one that does not decode is passed as it stands); the content
 * value is passed as the query holds it, and decoded once by the library. A query with
 * neither parameter makes a subscription that matches every event.
 *
 * Errors: %WSE_ERROR_TOPIC_PARSE or %WSE_ERROR_CONTENT_PARSE when the query has more than one
 * "eventtopic=" or "eventcontent=" parameter, "the query has more than one eventtopic=
 * parameter"; %WSE_ERROR_TOO_COMPLEX when the two values come to more bytes than the bound on
 * bytes, as the query holds them and before anything is copied; then those of
 * wse_url_params_to_subscription().
 *
 * Returns: %TRUE on success, with a new subscription expression stored in @subscription when
 *   given; %FALSE with @error set and nothing stored otherwise.
 *
 * Since: 0.3
 */
WSE_API gboolean wse_url_query_to_subscription(const char *query, const WseLimits *limits,
                                               SubscribeExpression **subscription,
                                               GError **error) WSE_NOEXCEPT;

/**
 * wse_event_get_topic:
 * @event: (transfer none): a platform event, which stays the caller's
 *
 * Builds the topic of an outgoing notification message from the event's items topic0,
 * topic1, ... (up to the first missing level), writing a level's name space as a prefix
 * where it changes from the level above.
 *
 * Returns: (transfer full): the topic of @event in WS-Topics form, such as
 *   "tns1:Device/Trigger/Relay"; "" when it has no topic level. Free it with g_free().
 *
 * Since: 0.1
 */
WSE_API char *wse_event_get_topic(Event *event) WSE_NOEXCEPT;

/**
 * wse_notification_get_topic:
 * @notification: (transfer none): a platform notification, which stays the caller's
 *
 * Builds the topic of @notification from its topic level items, as wse_event_get_topic() does
 * for an event.
 *
 * Returns: (transfer full): the topic of @notification; "" when it has no topic level. Free it
 *   with g_free().
 *
 * Since: 0.1
 */
WSE_API char *wse_notification_get_topic(Notification *notification) WSE_NOEXCEPT;

/**
 * wse_event_get_producer_reference:
 *
 * Builds the producer reference URI "uri://ID/ProducerReference" from the device's discovery
 * UUID file (the CMake cache variable WSE_UUID_FILE, "/etc/ws/onvif/discovery/wsdd.uuid" by
 * default). ID is the part after the last ":" of the file's first word (a word without ":" is
 * taken whole), so "urn:uuid:abc-def" gives "uri://abc-def/ProducerReference", and a word that
 * ends in ":" gives "uri:///ProducerReference". Only the first 63 characters of the word are
 * read. The file is read at every call.
 *
 * Returns: (transfer full) (nullable): the URI, to be freed with g_free(); %NULL when the file
 *   cannot be opened (silently) or holds no word (then one critical message "Failed to read
 *   PATH: REASON" is logged, without a log domain).
 *
 * Since: 0.1
 */
WSE_API char *wse_event_get_producer_reference(void) WSE_NOEXCEPT;

/**
 * WsePropertyResult:
 * @WSE_PROPERTY_INITIALIZED: first event of a property instance; a copy is now stored
 * @WSE_PROPERTY_CHANGED: a stored instance has new content; the stored copy was replaced
 * @WSE_PROPERTY_DELETED: the event deletes a stored instance; the stored copy was dropped
 * @WSE_PROPERTY_IGNORE: nothing follows from the event
 * @WSE_PROPERTY_NOT_PROPERTY: the event is no property event
 *
 * What a property event amounts to.
 *
 * Since: 0.1
 */
typedef enum {
  WSE_PROPERTY_INITIALIZED = 0,
  WSE_PROPERTY_CHANGED = 1,
  WSE_PROPERTY_DELETED = 2,
  WSE_PROPERTY_IGNORE = 3,
  WSE_PROPERTY_NOT_PROPERTY = 4
} WsePropertyResult;

/**
 * wse_property_result_to_string:
 * @result: a verdict of a serializer
 *
 * Names @result for a daemon's log, with the nick of its value in #WSE_TYPE_PROPERTY_RESULT:
 * "initialized", "changed", "deleted", "ignore" or "not-property".
 *
 * Returns: (nullable): a static string, which must not be freed; %NULL (with a critical) for a
 *   value that is no #WsePropertyResult
 *
 * Since: 0.3
 */
WSE_API const char *wse_property_result_to_string(WsePropertyResult result) WSE_NOEXCEPT;

/**
 * wse_property_result_must_send:
 * @result: a verdict of a serializer
 *
 * Whether a daemon sends the event or notification that @result is the verdict on:
 * %WSE_PROPERTY_INITIALIZED and %WSE_PROPERTY_CHANGED are a state to report,
 * %WSE_PROPERTY_DELETED the deletion of a known instance; %WSE_PROPERTY_IGNORE and
 * %WSE_PROPERTY_NOT_PROPERTY are skipped by a daemon that serializes property events (one
 * that also sends other events decides on %WSE_PROPERTY_NOT_PROPERTY itself).
 *
 * Returns: %TRUE when the event must be sent; %FALSE otherwise, also for a value that is no
 *   #WsePropertyResult
 *
 * Since: 0.3
 */
WSE_API gboolean wse_property_result_must_send(WsePropertyResult result) WSE_NOEXCEPT;

/**
 * WseEventSerializer:
 *
 * Remembers the last event of every property instance it has seen. Opaque.
 *
 * Since: 0.1
 */
typedef struct _WseEventSerializer WseEventSerializer;

/**
 * WseNotificationSerializer:
 *
 * Decides about property notifications; holds no state. Opaque.
 *
 * Since: 0.1
 */
typedef struct _WseNotificationSerializer WseNotificationSerializer;

/**
 * wse_event_serializer_new:
 *
 * Creates a serializer for the property events of one event consumer: it stores a copy of the
 * last event of every property instance it is shown, to tell new and changed states from
 * repeated ones.
 *
 * Returns: (transfer full): a new serializer with no stored event; free it with
 *   wse_event_serializer_free().
 *
 * Since: 0.1
 */
WSE_API WseEventSerializer *wse_event_serializer_new(void) WSE_NOEXCEPT;

/**
 * wse_event_serializer_free:
 * @serializer: (transfer full): a serializer
 *
 * Releases every stored copy and the serializer.
 *
 * Since: 0.1
 */
WSE_API void wse_event_serializer_free(WseEventSerializer *serializer) WSE_NOEXCEPT;

/**
 * wse_event_serializer_reset_properties:
 * @serializer: a serializer
 *
 * Forgets every stored property instance: the next event of any instance counts as new.
 *
 * Since: 0.1
 */
WSE_API void wse_event_serializer_reset_properties(WseEventSerializer *serializer) WSE_NOEXCEPT;

/**
 * wse_event_serializer_handle_property:
 * @serializer: a serializer
 * @event: (transfer none): a platform event, which stays the caller's; the serializer stores a
 *   copy of its own when it keeps the event
 *
 * Decides whether @event must be sent, and updates the stored copies accordingly. Two events
 * belong to the same property instance when they have the same keys, name spaces and item tags
 * ("onvif-source", "onvif-key", "onvif-data"), and the same values of their topic levels and of
 * their source and key items; whether the state changed is the platform's content comparison.
 * An event tagged "onvif-delete" deletes its instance.
 *
 * Returns: %WSE_PROPERTY_INITIALIZED or %WSE_PROPERTY_CHANGED when the event must be sent as a
 *   new state, %WSE_PROPERTY_DELETED when it deletes a known instance, %WSE_PROPERTY_IGNORE when
 *   it is internal, repeats the stored state or deletes an unknown instance,
 *   %WSE_PROPERTY_NOT_PROPERTY when it is no property event. There is no error.
 *
 * Since: 0.1
 */
WSE_API WsePropertyResult wse_event_serializer_handle_property(WseEventSerializer *serializer,
                                                               Event *event) WSE_NOEXCEPT;

/**
 * wse_event_serializer_remove_from_list:
 * @serializer: a serializer
 * @event: (transfer none): a platform event, which stays the caller's
 *
 * Drops the newest stored copy with the global id of @event, if there is one; nothing happens
 * otherwise.
 *
 * Since: 0.1
 */
WSE_API void wse_event_serializer_remove_from_list(WseEventSerializer *serializer,
                                                   Event *event) WSE_NOEXCEPT;

/**
 * wse_notification_serializer_new:
 *
 * Creates the counterpart of #WseEventSerializer for platform notifications, which carry their
 * own verdict, so that it stores nothing.
 *
 * Returns: (transfer full): a new notification serializer; free it with
 *   wse_notification_serializer_free().
 *
 * Since: 0.1
 */
WSE_API WseNotificationSerializer *wse_notification_serializer_new(void) WSE_NOEXCEPT;

/**
 * wse_notification_serializer_free:
 * @serializer: (transfer full): a notification serializer
 *
 * Releases the serializer.
 *
 * Since: 0.1
 */
WSE_API void wse_notification_serializer_free(WseNotificationSerializer *serializer) WSE_NOEXCEPT;

/**
 * wse_notification_serializer_reset_properties:
 * @serializer: a notification serializer
 *
 * Does nothing: the notification serializer holds no state.
 *
 * Since: 0.1
 */
WSE_API void
wse_notification_serializer_reset_properties(WseNotificationSerializer *serializer) WSE_NOEXCEPT;

/**
 * wse_notification_serializer_handle_property:
 * @serializer: a notification serializer
 * @notification: (transfer none): a platform notification, which stays the caller's
 *
 * Decides whether @notification must be sent as the deletion of a property instance.
 *
 * Returns: %WSE_PROPERTY_DELETED for a notification that reports a deletion and is not internal,
 *   %WSE_PROPERTY_IGNORE otherwise. There is no error.
 *
 * Since: 0.1
 */
WSE_API WsePropertyResult wse_notification_serializer_handle_property(
    WseNotificationSerializer *serializer, Notification *notification) WSE_NOEXCEPT;

G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseFilter, wse_filter_free)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseLimits, wse_limits_free)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseEventSerializer, wse_event_serializer_free)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WseNotificationSerializer, wse_notification_serializer_free)

G_END_DECLS

#include "wse-enum-types.h"

#endif /* WSE_H */
