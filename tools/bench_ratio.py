#!/usr/bin/env python3
"""Runs a benchmark of the engine against FFTW and prints, per length, the
engine's time beside FFTW's.

Usage: tools/bench_ratio.py [path/to/bench_fft] [extra benchmark flags...]

Each row is one length (in doubles, and as complex points for bench_fft): the
median time of one iteration for the engine, FFTW_MEASURE and FFTW_ESTIMATE,
the engine's time divided by each of FFTW's (below 1 the engine is faster)
and the engine's MFLOPS as the benchmark counts them (5 N log2 N per complex
transform of N points). bench_fft times one transform per iteration; it
names its runs engine/N, fftw_measure/N and fftw_estimate/N, and
bench_real's BM_engine/N, BM_fftw_measure/N and BM_fftw_estimate/N (a round
trip per iteration) are read too. The three are measured in the same run,
their repetitions in random order (--benchmark_enable_random_interleaving),
so that the load of a shared machine falls on all three alike. For steadier
figures pin the run to one core, e.g. `taskset -c 3 tools/bench_ratio.py`.
"""
import json
import math
import subprocess
import sys

NAMES = {"engine": "engine", "BM_engine": "engine",
         "fftw_measure": "measure", "BM_fftw_measure": "measure",
         "fftw_estimate": "estimate", "BM_fftw_estimate": "estimate"}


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
        if name not in NAMES:
            continue
        rows.setdefault(int(arg), {})[NAMES[name]] = (b["real_time"], b.get("MFlops"))
    print(f"{'doubles':>9} {'points':>6} {'engine ns':>12} {'MEASURE ns':>12} "
          f"{'ESTIMATE ns':>12} {'/MEASURE':>8} {'/ESTIMATE':>9} {'MFLOPS':>7}")
    for n in sorted(rows):
        r = rows[n]
        if not all(k in r for k in ("engine", "measure", "estimate")):
            continue
        (e, mflops), (fm, _), (fe, _) = r["engine"], r["measure"], r["estimate"]
        points = n // 2
        if mflops is None:
            mflops = 5 * points * math.log2(points) / e * 1e3 if points > 1 else 0
        print(f"{n:>9} {'2^%d' % int(math.log2(points)):>6} {e:>12.1f} {fm:>12.1f} "
              f"{fe:>12.1f} {e / fm:>8.2f} {e / fe:>9.2f} {mflops:>7.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
