/* SPDX-License-Identifier: MIT */
/* The public header compiles as C99, and every exported function is called through the shared
 * library from C, one phase per family, with its results checked. */
#include <wse.h>
#include <platform_host.h> /* the host stand-in's event builders and matcher */

#include <stdio.h>
#include <string.h>

static const char *phase = "";
static int failures = 0;

static void start_phase(const char *name)
{
  fprintf(stderr, "=== Test %s\n", name);
  phase = name;
}

#define CHECK(cond)                                                                                \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      fprintf(stderr, "%s:%d: %s: check failed: %s\n", __FILE__, __LINE__, phase, #cond);          \
      failures++;                                                                                  \
    }                                                                                              \
  } while (0)

#define CHECK_STREQ(expected, actual) check_streq(__LINE__, #actual, (expected), (actual))

static void check_streq(int line, const char *what, const char *expected, const char *actual)
{
  if (actual == NULL || strcmp(expected, actual) != 0) {
    fprintf(stderr, "%s:%d: %s: %s is \"%s\", expected \"%s\"\n", __FILE__, line, phase, what,
            actual != NULL ? actual : "(null)", expected);
    failures++;
  }
}

#define TOPIC "tns1:VideoSource/MotionAlarm|tns1:Device/Trigger//."
#define CONTENT "boolean(//SimpleItem[@Name=\"Source\" and @Value=\"1\"])"

static WseFilter *example_filter(void)
{
  WseFilter *filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", WSE_DIALECT_CONCRETE_SET, TOPIC);
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, CONTENT);
  return filter;
}

static Event *motion_event(const char *source)
{
  Event *event = event_new();
  event_add_item(event, "topic0", "VideoSource", "tns1");
  event_add_item(event, "topic1", "MotionAlarm", "tns1");
  event_add_item(event, "Source", source, NULL);
  return event;
}

/* A property event of digital input "1" with the given state. */
static Event *input_event(const char *state)
{
  Event *event = event_new();
  event_add_item(event, "topic0", "Device", "tns1");
  event_add_item(event, "topic1", "Trigger", "tns1");
  event_add_tag_at(event, event_add_item(event, "InputToken", "1", NULL), "onvif-source");
  event_add_tag_at(event, event_add_item(event, "LogicalState", state, NULL), "onvif-data");
  event_set_property(event, 1);
  return event;
}

static void test_error_domain(void)
{
  start_phase("error_domain");
  CHECK_STREQ("ws-event-error-quark", g_quark_to_string(wse_error_quark()));
  CHECK(WSE_ERROR == wse_error_quark());
  CHECK(WSE_ERROR_TOPIC_DIALECT == 0 && WSE_ERROR_NO_MATCH == 4 && WSE_ERROR_TOO_COMPLEX == 5);
}

/* The macros work in the preprocessor too. */
#if !WSE_CHECK_VERSION(0, 1, 0)
#error "WSE_CHECK_VERSION fails for the first release"
#endif

static void test_version(void)
{
  start_phase("version");
  char version[32];
  snprintf(version, sizeof version, "%d.%d.%d", WSE_MAJOR_VERSION, WSE_MINOR_VERSION,
           WSE_MICRO_VERSION);
  CHECK_STREQ(WSE_TEST_PROJECT_VERSION, version);
  /* The library a C program runs with is the one its headers describe. */
  CHECK(wse_get_major_version() == WSE_MAJOR_VERSION);
  CHECK(wse_get_minor_version() == WSE_MINOR_VERSION);
  CHECK(wse_get_micro_version() == WSE_MICRO_VERSION);
  CHECK(wse_check_version(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION) == NULL);
  CHECK(WSE_CHECK_VERSION(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION));
  CHECK(WSE_CHECK_VERSION(0, 0, 0));
  CHECK(!WSE_CHECK_VERSION(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION + 1));
  CHECK(!WSE_CHECK_VERSION(WSE_MAJOR_VERSION, WSE_MINOR_VERSION + 1, 0));
  CHECK(!WSE_CHECK_VERSION(WSE_MAJOR_VERSION + 1, 0, 0));
  CHECK(WSE_CHECK_VERSION(WSE_MAJOR_VERSION - 1, WSE_MINOR_VERSION + 1, WSE_MICRO_VERSION + 1));
}

static void test_subscription(void)
{
  start_phase("subscription");
  g_autoptr(WseFilter) filter = example_filter();
  g_autoptr(GError) error = NULL;
  SubscribeExpression *subscription = NULL;
  CHECK(wse_filter_to_subscription(filter, &subscription, &error));
  CHECK(error == NULL);
  CHECK(subscription != NULL);
  if (subscription == NULL)
    return;

  Event *matching = motion_event("1");
  Event *other = motion_event("2");
  CHECK(subscribe_expression_matches(subscription, matching));
  CHECK(!subscribe_expression_matches(subscription, other));
  event_free(matching);
  event_free(other);

  /* The same filter read back from its URL parameters gives the same platform calls. */
  g_autofree char *url_params = NULL;
  CHECK(wse_filter_to_url_params(filter, &url_params, &error));
  CHECK_STREQ("eventtopic=onvif:VideoSource/MotionAlarm|onvif:Device/Trigger//."
              "&eventcontent=boolean%28%2F%2FSimpleItem%5B%40Name%3D%22Source%22%20and%20"
              "%40Value%3D%221%22%5D%29",
              url_params);
  SubscribeExpression *again = NULL;
  if (url_params != NULL) {
    char *separator = strchr(url_params, '&');
    CHECK(separator != NULL);
    if (separator != NULL) {
      *separator = '\0';
      CHECK(wse_url_params_to_subscription(url_params + strlen("eventtopic="),
                                           separator + 1 + strlen("eventcontent="), &again,
                                           &error));
      CHECK(error == NULL);
    }
  }
  if (again != NULL) {
    g_autofree char *calls = subscribe_expression_to_string(subscription);
    g_autofree char *calls_again = subscribe_expression_to_string(again);
    CHECK(calls[0] != '\0');
    CHECK_STREQ(calls, calls_again);
    subscribe_expression_free(again);
  }
  subscribe_expression_free(subscription);

  /* Validation only: no subscription asked for. */
  CHECK(wse_filter_to_subscription(filter, NULL, &error));
  CHECK(wse_url_params_to_subscription(NULL, NULL, NULL, &error));
  CHECK(error == NULL);
}

static void test_failing_conversion(void)
{
  start_phase("failing_conversion");
  g_autoptr(WseFilter) filter = wse_filter_new();
  g_autoptr(GError) error = NULL;
  SubscribeExpression *subscription = NULL;
  wse_filter_add_topic_expression(filter, "tns1", NULL, WSE_DIALECT_CONCRETE_SET,
                                  "tns1:VideoSource/ Motion");
  CHECK(!wse_filter_to_subscription(filter, &subscription, &error));
  CHECK(subscription == NULL);
  CHECK(g_error_matches(error, WSE_ERROR, WSE_ERROR_TOPIC_PARSE));
  if (error != NULL) {
    CHECK_STREQ("failed to parse topic expression 'onvif:VideoSource/ Motion'", error->message);
    CHECK_STREQ("InvalidTopicExpressionFault", wse_error_to_fault(error));
  }
  g_clear_error(&error);

  char unchanged[] = "unchanged";
  char *url_params = unchanged;
  CHECK(!wse_filter_to_url_params(filter, &url_params, &error));
  CHECK(url_params == unchanged);
  CHECK(g_error_matches(error, WSE_ERROR, WSE_ERROR_TOPIC_PARSE));
  g_clear_error(&error);

  CHECK(!wse_url_params_to_subscription("onvif:Device,", NULL, &subscription, &error));
  CHECK(subscription == NULL);
  CHECK(g_error_matches(error, WSE_ERROR, WSE_ERROR_TOPIC_PARSE));
}

static void test_topics(void)
{
  start_phase("topics");
  Event *event = event_new();
  event_add_item(event, "topic0", "Device", "tns1");
  event_add_item(event, "topic1", "Trigger", "tns1");
  event_add_item(event, "topic2", "Relay", "tns1");
  g_autofree char *event_topic = wse_event_get_topic(event);
  CHECK_STREQ("tns1:Device/Trigger/Relay", event_topic);
  event_free(event);

  Event *no_topic = event_new();
  g_autofree char *empty = wse_event_get_topic(no_topic);
  CHECK_STREQ("", empty);
  event_free(no_topic);

  Notification *notification = notification_new();
  notification_add_item(notification, "topic0", "Storage", "tnsvimo");
  notification_add_item(notification, "topic1", "Alert", "tnsvimo");
  g_autofree char *notification_topic = wse_notification_get_topic(notification);
  CHECK_STREQ("tnsvimo:Storage/Alert", notification_topic);
  notification_free(notification);
}

static void test_producer_reference(void)
{
  start_phase("producer_reference");
  /* The build's discovery UUID file is usually absent where the tests run; either way the
   * result follows from whether it can be read. */
  g_autofree char *reference = wse_event_get_producer_reference();
  g_autofree char *contents = NULL;
  if (!g_file_get_contents(UUID_FILE, &contents, NULL, NULL)) {
    CHECK(reference == NULL);
  } else if (reference != NULL) {
    CHECK(g_str_has_prefix(reference, "uri://"));
    CHECK(g_str_has_suffix(reference, "/ProducerReference"));
  }
}

static void test_event_serializer(void)
{
  start_phase("event_serializer");
  g_autoptr(WseEventSerializer) serializer = wse_event_serializer_new();
  Event *on = input_event("true");
  Event *on_again = input_event("true");
  Event *off = input_event("false");
  Event *deleted = input_event("false");
  event_add_tag(deleted, "onvif-delete");
  Event *plain = event_new();

  CHECK(wse_event_serializer_handle_property(serializer, on) == WSE_PROPERTY_INITIALIZED);
  CHECK(wse_event_serializer_handle_property(serializer, on_again) == WSE_PROPERTY_IGNORE);
  CHECK(wse_event_serializer_handle_property(serializer, off) == WSE_PROPERTY_CHANGED);
  CHECK(wse_event_serializer_handle_property(serializer, plain) == WSE_PROPERTY_NOT_PROPERTY);
  CHECK(wse_event_serializer_handle_property(serializer, deleted) == WSE_PROPERTY_DELETED);
  CHECK(wse_event_serializer_handle_property(serializer, deleted) == WSE_PROPERTY_IGNORE);

  /* Forgotten by reset, and by removal of the stored copy with the event's id. */
  CHECK(wse_event_serializer_handle_property(serializer, on) == WSE_PROPERTY_INITIALIZED);
  wse_event_serializer_reset_properties(serializer);
  CHECK(wse_event_serializer_handle_property(serializer, on) == WSE_PROPERTY_INITIALIZED);
  wse_event_serializer_remove_from_list(serializer, on_again); /* another id: nothing happens */
  CHECK(wse_event_serializer_handle_property(serializer, on_again) == WSE_PROPERTY_IGNORE);
  wse_event_serializer_remove_from_list(serializer, on);
  CHECK(wse_event_serializer_handle_property(serializer, on) == WSE_PROPERTY_INITIALIZED);

  event_free(on);
  event_free(on_again);
  event_free(off);
  event_free(deleted);
  event_free(plain);
}

static void test_notification_serializer(void)
{
  start_phase("notification_serializer");
  g_autoptr(WseNotificationSerializer) serializer = wse_notification_serializer_new();
  Notification *notification = notification_new();
  CHECK(wse_notification_serializer_handle_property(serializer, notification) ==
        WSE_PROPERTY_IGNORE);
  notification_set_type_deleted(notification, 1);
  CHECK(wse_notification_serializer_handle_property(serializer, notification) ==
        WSE_PROPERTY_DELETED);
  wse_notification_serializer_reset_properties(serializer);
  CHECK(wse_notification_serializer_handle_property(serializer, notification) ==
        WSE_PROPERTY_DELETED);
  notification_set_internal(notification, 1);
  CHECK(wse_notification_serializer_handle_property(serializer, notification) ==
        WSE_PROPERTY_IGNORE);
  notification_free(notification);
}

int main(void)
{
  const int events_before = event_live_count();
  test_error_domain();
  test_version();
  test_subscription();
  test_failing_conversion();
  test_topics();
  test_producer_reference();
  test_event_serializer();
  test_notification_serializer();

  start_phase("cleanup");
  CHECK(event_live_count() == events_before); /* the serializers released their copies */
  if (failures == 0)
    fprintf(stderr, "PASS\n");
  return failures == 0 ? 0 : 1;
}
