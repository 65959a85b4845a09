#!/usr/bin/env python3
"""Runs bench_fft and prints, per length, the engine's time beside FFTW's.

Usage: tools/bench_ratio.py [path/to/bench_fft] [extra benchmark flags...]
The ratio column is FFTW's time divided by the engine's: above 1 the engine
is faster. All figures come from one run on one machine.
"""
import json
import subprocess
import sys


def main() -> int:
    exe = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench/bench_fft"
    extra = sys.argv[2:]
    out = subprocess.run(
        [exe, "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true", *extra],
        check=True, capture_output=True, text=True).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, arg = b["run_name"].split("/")
        rows.setdefault(int(arg), {})[name] = b["real_time"]  # ns per round trip
    print(f"{'doubles':>9} {'points':>8} {'engine ns':>12} {'FFTW est ns':>12} "
          f"{'FFTW meas ns':>12} {'est/engine':>10} {'meas/engine':>11}")
    for n in sorted(rows):
        r = rows[n]
        e, fe, fm = r.get("BM_engine"), r.get("BM_fftw_estimate"), r.get("BM_fftw_measure")
        if not (e and fe and fm):
            continue
        print(f"{n:>9} {n // 2:>8} {e:>12.0f} {fe:>12.0f} {fm:>12.0f} "
              f"{fe / e:>10.2f} {fm / e:>11.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
