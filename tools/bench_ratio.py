#!/usr/bin/env python3
"""Runs a benchmark of the engine against FFTW and prints, per length, the
engine's time beside FFTW's.

Usage: tools/bench_ratio.py [path/to/bench_fft] [extra benchmark flags...]
       tools/bench_ratio.py --help

The benchmark programs come from the bench preset:
`cmake --preset bench && cmake --build --preset bench` builds
build/bench/bench/bench_fft (the default) and bench_real.

Each row is one length (for bench_fft in doubles and complex points, for
bench_real in real values): the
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
import os
import subprocess
import sys

NAMES = {"engine": "engine", "BM_engine": "engine",
         "fftw_measure": "measure", "BM_fftw_measure": "measure",
         "fftw_estimate": "estimate", "BM_fftw_estimate": "estimate"}


def fail(message: str) -> int:
    print(f"bench_ratio.py: {message}", file=sys.stderr)
    return 1


def main() -> int:
    args = sys.argv[1:]
    if args and args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if args and args[0].startswith("--benchmark"):
        exe = "build/bench/bench/bench_fft"
    else:
        exe = args.pop(0) if args else "build/bench/bench/bench_fft"
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        return fail(f"no benchmark program at {exe}: build it with "
                    "`cmake --preset bench && cmake --build --preset bench`, "
                    "or name it (see --help)")
    run = subprocess.run(
        [exe, "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true", *args],
        capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        return fail(f"{exe} failed with exit status {run.returncode}")
    try:
        benchmarks = json.loads(run.stdout)["benchmarks"]
    except (ValueError, KeyError):
        return fail(f"{exe} did not print a benchmark report in JSON; is it a Google Benchmark program?")
    rows = {}
    real = False
    for b in benchmarks:
        if b.get("aggregate_name") != "median":
            continue
        name, _, arg = b["run_name"].partition("/")
        if name not in NAMES or not arg.isdigit():
            continue
        rows.setdefault(int(arg), {})[NAMES[name]] = (b["real_time"], b.get("MFlops"))
        # bench_real's runs are named BM_* and counted in real values.
        real = name.startswith("BM_")
    complete = {n: r for n, r in rows.items() if all(k in r for k in ("engine", "measure", "estimate"))}
    if not complete:
        return fail(f"no length with the engine, FFTW_MEASURE and FFTW_ESTIMATE in the output of {exe}"
                    " (a --benchmark_filter that leaves one of them out?)")
    size, count = ("values", "N") if real else ("doubles", "points")
    print(f"{size:>9} {count:>6} {'engine ns':>12} {'MEASURE ns':>12} "
          f"{'ESTIMATE ns':>12} {'/MEASURE':>8} {'/ESTIMATE':>9} {'MFLOPS':>7}")
    for n in sorted(complete):
        r = complete[n]
        (e, mflops), (fm, _), (fe, _) = r["engine"], r["measure"], r["estimate"]
        points = n if real else n // 2
        if mflops is None:
            mflops = 5 * points * math.log2(points) / e * 1e3 if points > 1 else 0
        print(f"{n:>9} {'2^%d' % int(math.log2(points)):>6} {e:>12.1f} {fm:>12.1f} "
              f"{fe:>12.1f} {e / fm:>8.2f} {e / fe:>9.2f} {mflops:>7.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
