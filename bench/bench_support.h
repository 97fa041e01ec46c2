/* SPDX-License-Identifier: MIT */
// What the benchmarks share: the typical subscribe filter, the notification message a daemon
// would otherwise parse, and the libxml2 work that stands for what such a daemon pays.
#ifndef WSE_BENCH_BENCH_SUPPORT_H
#define WSE_BENCH_BENCH_SUPPORT_H

#include "bench_main.h"
#include "platform_host.h"
#include "wse.h"
#include "wse_config.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>

namespace wse_bench {

// A ConcreteSet topic of two paths, one selecting its descendants, as the client wrote it.
inline constexpr char kTopic[] = "tns1:Device/Trigger/DigitalInput|tns1:Device/Trigger/Relay//.";
// The item test of the typical filter, and a filter with or and not.
inline constexpr char kItemFilter[] =
    "boolean(//tt:SimpleItem[@Name=\"InputToken\" and @Value=\"1\"])";
inline constexpr char kOrNotFilter[] =
    "boolean(//tt:SimpleItem[@Name=\"InputToken\" and @Value=\"1\"]) or "
    "not(boolean(//tt:SimpleItem[@Name=\"LogicalState\" and @Value=\"false\"]))";

inline constexpr char kSchemaNameSpace[] = "http://www.onvif.org/ver10/schema";

// A new filter holding the topic and the given content text, as a daemon fills it.
inline WseFilter *typical_filter(const char *content)
{
  WseFilter *filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, kTopic);
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content);
  return filter;
}

// The whole conversion of one subscribe request: filled filter to a released subscription
// (or, without subscription, to the validation's verdict).
inline bool convert_typical(const char *content, bool make_subscription)
{
  WseFilter *filter = typical_filter(content);
  SubscribeExpression *subscription = nullptr;
  GError *error = nullptr;
  const bool ok =
      wse_filter_to_subscription(filter, make_subscription ? &subscription : nullptr, &error);
  if (subscription != nullptr)
    subscribe_expression_free(subscription);
  if (error != nullptr)
    g_error_free(error);
  wse_filter_free(filter);
  return ok;
}

// libxml2 compiling an XPath text and releasing it: what a daemon without this library pays to
// check a filter.
inline bool xpath_compile(const char *text)
{
  xmlXPathCompExprPtr compiled = xmlXPathCompile(reinterpret_cast<const xmlChar *>(text));
  if (compiled == nullptr)
    return false;
  xmlXPathFreeCompExpr(compiled);
  return true;
}

// A notification of a digital input that the typical filter selects, about 1.5 KB as a device
// sends it.
inline std::string notification_message()
{
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope"
    xmlns:wsa="http://www.w3.org/2005/08/addressing"
    xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"
    xmlns:tt="http://www.onvif.org/ver10/schema"
    xmlns:tns1="http://www.onvif.org/ver10/topics">
  <env:Header>
    <wsa:Action>http://docs.oasis-open.org/wsn/bw-2/NotificationConsumer/Notify</wsa:Action>
    <wsa:MessageID>urn:uuid:5c7d7d1e-3d0b-4b1e-9a51-0c1f2e3d4b5a</wsa:MessageID>
    <wsa:To>http://192.168.0.10:8080/onvif/notification/consumer/1</wsa:To>
  </env:Header>
  <env:Body>
    <wsnt:Notify>
      <wsnt:NotificationMessage>
        <wsnt:SubscriptionReference>
          <wsa:Address>http://192.168.0.20/onvif/services/subscription/17</wsa:Address>
        </wsnt:SubscriptionReference>
        <wsnt:Topic Dialect="http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet">tns1:Device/Trigger/DigitalInput</wsnt:Topic>
        <wsnt:ProducerReference>
          <wsa:Address>uri://5c7d7d1e-3d0b-4b1e-9a51-0c1f2e3d4b5a/ProducerReference</wsa:Address>
        </wsnt:ProducerReference>
        <wsnt:Message>
          <tt:Message UtcTime="2025-12-22T19:03:27.512Z" PropertyOperation="Changed">
            <tt:Source>
              <tt:SimpleItem Name="InputToken" Value="1"/>
            </tt:Source>
            <tt:Key/>
            <tt:Data>
              <tt:SimpleItem Name="LogicalState" Value="true"/>
            </tt:Data>
          </tt:Message>
        </wsnt:Message>
      </wsnt:NotificationMessage>
    </wsnt:Notify>
  </env:Body>
</env:Envelope>
)";
}

// What a daemon without this library does for every notification: parse the message, make an
// XPath context for it and evaluate the subscription's filter (compiled once beforehand).
class NotificationXPath {
public:
  explicit NotificationXPath(const char *filter)
      : message_(notification_message()),
        compiled_(xmlXPathCompile(reinterpret_cast<const xmlChar *>(filter)))
  {
  }
  ~NotificationXPath()
  {
    if (compiled_ != nullptr)
      xmlXPathFreeCompExpr(compiled_);
  }
  NotificationXPath(const NotificationXPath &) = delete;
  NotificationXPath &operator=(const NotificationXPath &) = delete;

  std::size_t message_size() const { return message_.size(); }

  // Whether the filter selects the message; false also when a step fails.
  bool evaluate() const
  {
    if (compiled_ == nullptr)
      return false;
    xmlDocPtr doc = xmlReadMemory(message_.data(), static_cast<int>(message_.size()),
                                  "notification.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr)
      return false;
    bool selected = false;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (context != nullptr &&
        xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar *>("tt"),
                           reinterpret_cast<const xmlChar *>(kSchemaNameSpace)) == 0) {
      xmlXPathObjectPtr result = xmlXPathCompiledEval(compiled_, context);
      if (result != nullptr) {
        selected = xmlXPathCastToBoolean(result) != 0;
        xmlXPathFreeObject(result);
      }
    }
    if (context != nullptr)
      xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return selected;
  }

private:
  std::string message_;
  xmlXPathCompExprPtr compiled_;
};

// The per-notification anchor as a benchmark body.
inline void notification_anchor(benchmark::State &state)
{
  NotificationXPath xpath(kItemFilter);
  for (auto _ : state) {
    if (!xpath.evaluate()) {
      state.SkipWithError("the filter does not select the notification");
      break;
    }
  }
  state.counters["message_bytes"] = static_cast<double>(xpath.message_size());
}

} // namespace wse_bench

#endif
