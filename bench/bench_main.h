/* SPDX-License-Identifier: MIT */
// What every benchmark binary's main ends with; apart from bench_support.h so that binaries
// without libxml2 anchors can use it too.
#ifndef WSE_BENCH_BENCH_MAIN_H
#define WSE_BENCH_BENCH_MAIN_H

#include <benchmark/benchmark.h>

namespace wse_bench {

// Runs the registered benchmarks with the command line's options.
inline int run_benchmarks(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace wse_bench

#endif
