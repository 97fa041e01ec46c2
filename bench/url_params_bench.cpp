// SPDX-License-Identifier: MIT
// The typical filter written as URL parameters and read back into a subscription, next to a
// daemon that escapes the texts itself (writing) and unescapes and compiles the XPath text
// (reading back).
#include "bench_support.h"

#include <libxml/uri.h>

#include <cstring>

namespace {

using namespace wse_bench;

// The values of "eventtopic=" and "eventcontent=" of the typical filter, as the library
// writes them.
struct Values {
  std::string topic;
  std::string content;
};

Values typical_values()
{
  WseFilter *filter = typical_filter(kItemFilter);
  char *params = nullptr;
  Values values;
  if (wse_filter_to_url_params(filter, &params, nullptr)) {
    const std::string text = params;
    const std::size_t amp = text.find('&');
    values.topic = text.substr(std::strlen("eventtopic="), amp - std::strlen("eventtopic="));
    values.content = text.substr(amp + 1 + std::strlen("eventcontent="));
  }
  g_free(params);
  wse_filter_free(filter);
  return values;
}

// Writing: the entries are compiled by the conversion that came first, as on a daemon that
// stores the parameters of a subscription it made.
void write_wse(benchmark::State &state)
{
  WseFilter *filter = typical_filter(kItemFilter);
  if (!wse_filter_to_subscription(filter, nullptr, nullptr))
    state.SkipWithError("the filter does not convert");
  for (auto _ : state) {
    char *params = nullptr;
    if (!wse_filter_to_url_params(filter, &params, nullptr)) {
      state.SkipWithError("writing failed");
      break;
    }
    g_free(params);
  }
  wse_filter_free(filter);
}

void write_anchor(benchmark::State &state)
{
  const auto *topic = reinterpret_cast<const xmlChar *>(kTopic);
  const auto *content = reinterpret_cast<const xmlChar *>(kItemFilter);
  for (auto _ : state) {
    xmlChar *escaped_topic = xmlURIEscapeStr(topic, reinterpret_cast<const xmlChar *>(":/|."));
    xmlChar *escaped_content = xmlURIEscapeStr(content, nullptr);
    std::string params = "eventtopic=";
    params += reinterpret_cast<const char *>(escaped_topic);
    params += "&eventcontent=";
    params += reinterpret_cast<const char *>(escaped_content);
    benchmark::DoNotOptimize(params.data());
    xmlFree(escaped_topic);
    xmlFree(escaped_content);
  }
}

void read_back_wse(benchmark::State &state)
{
  const Values values = typical_values();
  for (auto _ : state) {
    SubscribeExpression *subscription = nullptr;
    if (!wse_url_params_to_subscription(values.topic.c_str(), values.content.c_str(), &subscription,
                                        nullptr)) {
      state.SkipWithError("reading back failed");
      break;
    }
    subscribe_expression_free(subscription);
  }
}

void read_back_anchor(benchmark::State &state)
{
  const Values values = typical_values();
  for (auto _ : state) {
    char *text = xmlURIUnescapeString(values.content.c_str(), 0, nullptr);
    const bool ok = text != nullptr && xpath_compile(text);
    xmlFree(text);
    if (!ok) {
      state.SkipWithError("the anchor failed");
      break;
    }
  }
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::RegisterBenchmark("write/wse", write_wse)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("write/anchor", write_anchor)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("read_back/wse", read_back_wse)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("read_back/anchor", read_back_anchor)->Unit(benchmark::kMicrosecond);
  return run_benchmarks(argc, argv);
}
