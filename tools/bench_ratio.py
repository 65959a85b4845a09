#!/usr/bin/env python3
"""Runs bench_fft and prints, per length, the engine's time beside FFTW's.

Usage: tools/bench_ratio.py [path/to/bench_fft] [extra benchmark flags...]

Each row is one length: the median time of one transform for the engine,
FFTW_MEASURE and FFTW_ESTIMATE, the engine's time divided by each of FFTW's
(below 1 the engine is faster) and the engine's MFLOPS, 5 N log2 N over its
time. The three are measured in the same run, their repetitions in random
order (--benchmark_enable_random_interleaving), so that the load of a shared
machine falls on all three alike. For steadier figures pin the run to one
core, e.g. `taskset -c 3 tools/bench_ratio.py`.
"""
import json
import math
import subprocess
import sys


def main() -> int:
    exe = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench/bench_fft"
    extra = sys.argv[2:]
    out = subprocess.run(
        [exe, "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true", *extra],
        check=True, capture_output=True, text=True).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, arg = b["run_name"].split("/")
        rows.setdefault(int(arg), {})[name] = b["real_time"]  # ns per transform
    print(f"{'points':>8} {'engine ns':>11} {'MEASURE ns':>11} {'ESTIMATE ns':>11} "
          f"{'/MEASURE':>8} {'/ESTIMATE':>9} {'MFLOPS':>7}")
    for n in sorted(rows):
        r = rows[n]
        e, fm, fe = r.get("engine"), r.get("fftw_measure"), r.get("fftw_estimate")
        if not (e and fm and fe):
            continue
        points = n // 2
        mflops = 5 * points * math.log2(points) / e * 1e3
        print(f"{'2^%d' % int(math.log2(points)):>8} {e:>11.1f} {fm:>11.1f} {fe:>11.1f} "
              f"{e / fm:>8.2f} {e / fe:>9.2f} {mflops:>7.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
