// SPDX-License-Identifier: MIT
// One subscribe request's filter converted by the library, from wse_filter_new to a released
// subscription, next to what libxml2 needs just to compile the filter's XPath text, and next to
// what a daemon without the library pays per notification.
#include "bench_support.h"

namespace {

using namespace wse_bench;

void convert(benchmark::State &state, const char *content, bool make_subscription)
{
  for (auto _ : state) {
    if (!convert_typical(content, make_subscription)) {
      state.SkipWithError("conversion failed");
      break;
    }
  }
}

void compile(benchmark::State &state, const char *xpath)
{
  for (auto _ : state) {
    if (!xpath_compile(xpath)) {
      state.SkipWithError("xmlXPathCompile failed");
      break;
    }
  }
}

} // namespace

int main(int argc, char **argv)
{
  struct Case {
    const char *name;
    const char *content;
    bool make_subscription;
  };
  const Case cases[] = {
      {"typical", kItemFilter, true},
      {"or_not", kOrNotFilter, true},
      {"validate_typical", kItemFilter, false},
      {"validate_or_not", kOrNotFilter, false},
  };
  for (const Case &c : cases) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark((name + "/wse").c_str(), convert, c.content, c.make_subscription)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/anchor").c_str(), compile, c.content)
        ->Unit(benchmark::kMicrosecond);
  }
  // The same conversion against the cost of one notification in a daemon that evaluates the
  // XPath text itself.
  benchmark::RegisterBenchmark("typical_vs_notification/wse", convert, kItemFilter, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("typical_vs_notification/anchor", notification_anchor)
      ->Unit(benchmark::kMicrosecond);
  return run_benchmarks(argc, argv);
}
