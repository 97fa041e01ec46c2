#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Pairs <case>/wse with <case>/anchor in Google Benchmark JSON output and prints the ratios.

Usage: bench/ratios.py RESULT.json [RESULT.json ...]

Each file is the --benchmark_out of one binary run with --benchmark_repetitions; the medians
are used when present, otherwise the single run. For every pair the table gives the time of
each side, wse/anchor, and the counters: wse/anchor and their ratio where both sides report
one, the library's value where only it does (a ratio below 1 means the library needs less).
"""
import json
import sys


def load(path):
    with open(path) as stream:
        data = json.load(stream)
    runs = {}
    for entry in data.get("benchmarks", []):
        if entry.get("error_occurred"):
            continue
        name = entry.get("run_name", entry["name"])
        aggregate = entry.get("aggregate_name")
        if aggregate not in (None, "median"):
            continue
        # A median replaces the plain runs of the same benchmark.
        if aggregate == "median" or name not in runs:
            runs[name] = entry
    return data.get("context", {}), runs


def time_text(entry):
    return "%.4g %s" % (entry["real_time"], entry["time_unit"])


COUNTER_KEYS_SKIPPED = {
    "name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
    "real_time", "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "family_index",
    "per_family_instance_index", "error_occurred", "error_message",
}


def counters(entry):
    return {k: v for k, v in entry.items()
            if k not in COUNTER_KEYS_SKIPPED and isinstance(v, (int, float))}


def main(paths):
    print("| pair | wse | anchor | wse/anchor | counters |")
    print("|---|---|---|---|---|")
    for path in paths:
        context, runs = load(path)
        for name in runs:
            if not name.endswith("/wse"):
                continue
            case = name[: -len("/wse")]
            anchor = runs.get(case + "/anchor")
            if anchor is None:
                continue
            wse = runs[name]
            ratio = wse["real_time"] / anchor["real_time"] if anchor["real_time"] else float("nan")
            own, other = counters(wse), counters(anchor)
            shown = []
            for key in sorted(own):
                if key in other and other[key]:
                    shown.append("%s %.4g/%.4g = %.3g" % (key, own[key], other[key],
                                                          own[key] / other[key]))
                elif key not in other:
                    shown.append("%s %.4g" % (key, own[key]))
            print("| %s | %s | %s | %.3g | %s |" % (case, time_text(wse), time_text(anchor), ratio,
                                                   "; ".join(shown)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
