#!/usr/bin/env python3
"""Where fftmul's time goes, phase by phase, from a perf profile with call
chains (doc/speed.md shows the commands):

    perf record -e cpu-clock -F 1000 --call-graph dwarf,8192 -o prof.data -- \\
        build/release/driver/fftmul @a @b >product
    tools/profile_phases.py prof.data [more.data ...] [--bucket MS]

Each sample goes to the phase of its innermost frame in fftmul that names one
(reading the operands, the residue check, the limbs, zeroing the arrays, the
transforms, the spectrum products, the folds and the joining of a product by
factors, the conversion to decimal, writing, the
threads' own start and exit, process start and exit), and is split into user
time, page faults (the first touch of memory) and other kernel time. For each
phase the table gives the processor time, the wall time in which it ran (the
buckets of MS milliseconds, default 1, holding a sample of it) and their ratio,
the threads it kept busy on average; a phase that does not spread over the
threads shows as processor time close to its wall time. The timeline shows
the busy threads and the leading phases bucket by bucket.

The phases are recognised by the names of the functions in the call chains;
samples in functions that no pattern knows are listed as "other: <function>".
"""
import argparse
import collections
import re
import signal
import subprocess
import sys

# (phase, pattern on a user-space frame), tried from the innermost frame out:
# the first frame that matches a pattern names the phase. Frames of the C and
# math libraries (memset, memcpy, sin, cos) are skipped so that their caller
# decides.
PHASES = [
    ("read operands", r"OperandReader|OperandScanner|load_operand|parse_operand|read_file"),
    ("residue check", r"fftmul::residues|residues_one|residues_match"),
    ("split into limbs", r"split_into_limbs|split_placed|split_into_paired_halves|place_limbs"),
    ("zero arrays", r"fftmul::\(anonymous namespace\)::clear"),
    ("spectrum products", r"spectrum_product|multiply_spectra|weight_range|untangle|retangle|"
                          r"convolve_with_spectrum|rotate_range|twisted_convolve"),
    ("factors: folds, joining", r"fold_twisted|fold_block|convolve_by_factors|over_ranges|"
                               r"fftmul::\(anonymous namespace\)::over<"),
    ("transforms", r"fft_internal::(?!share_out)|fft_complex|fftmul::transform\b"),
    ("to decimal", r"coefficients_to_decimal|halves_to_decimal|carry_to_decimal|with_digits|"
                   r"fftmul::\(anonymous namespace\)::finish<|pieces_pass|round_coefficients|"
                   r"carry_four|round_block|round_values"),
    ("write product", r"print_and_close|fftmul::Output"),
    ("thread pool", r"share_out|run_tasks|run_both"),
    ("thread start, exit", r"^start_thread|^clone3|advise_stack_range|pthread_create|"
                           r"allocate_stack|std::thread"),
    ("process start, exit", r"^_dl_|^_start|^__libc_start|^exit$|^_IO_cleanup|__run_exit_handlers|"
                            r"init_cpu_features|get_available_features|_GLOBAL__sub_I"),
    ("main, other", r"^main$|multiply\(|attempt"),
]
COMPILED = [(name, re.compile(pattern)) for name, pattern in PHASES]
# Library frames whose caller decides the phase.
TRANSPARENT = re.compile(r"^__mem(set|cpy|move)|^mem(set|cpy|move)$|^__(sin|cos)|^do_(sin|cos)|"
                         r"^(sin|cos)$|feholdsetround|^__GI___libc_(read|write)|^__GI_(munmap|mmap|madvise|mprotect)|"
                         r"^__GI___mmap64|^__GI___mremap|^operator (new|delete)|^malloc|^free$|"
                         r"^_int_(malloc|free)|\[unknown\]")


def phase_of(user_frames, leaf_user):
    """The phase of a sample from its user-space frames, innermost first."""
    skipped = None
    for sym in user_frames:
        if TRANSPARENT.search(sym):
            skipped = skipped or sym
            continue
        for name, pattern in COMPILED:
            if pattern.search(sym):
                # A bare memset in a task of the thread pool is the task that
                # zeroes an array (its own frame is folded into the call).
                if name == "thread pool" and skipped and "memset" in skipped:
                    return "zero arrays"
                return name
    if leaf_user is None:
        return "kernel only"
    return "other: " + short(leaf_user)


def short(sym):
    sym = re.sub(r"\(.*", "", sym)
    return sym[:60]


def kind_of(kernel_frames):
    if not kernel_frames:
        return "user"
    if any("exc_page_fault" in f for f in kernel_frames):
        return "fault"
    return "kernel"


def samples(path):
    """(time in s, tid, period in ns, kernel frames, user frames) per sample."""
    text = subprocess.run(
        ["perf", "script", "-i", path, "-F", "tid,time,period,ip,sym,dso"],
        check=True, capture_output=True, text=True).stdout
    for block in text.split("\n\n"):
        lines = [line for line in block.split("\n") if line.strip()]
        if not lines:
            continue
        head = lines[0].split()
        try:
            tid = int(head[0])
            time = float(head[1].rstrip(":"))
            period = int(head[2]) if len(head) > 2 else 0
        except (ValueError, IndexError):
            continue
        kernel, user = [], []
        for line in lines[1:]:
            m = re.match(r"\s*[0-9a-f]+ (.*) \((.*)\)$", line)
            if not m:
                continue
            sym, dso = m.group(1), m.group(2)
            (kernel if "kernel.kallsyms" in dso else user).append(sym)
        yield time, tid, period, kernel, user


def classified(path):
    """The samples of one profile as (time, tid, ns, phase, kind)."""
    rows = []
    for time, tid, period, kernel, user in samples(path):
        rows.append((time, tid, period, phase_of(user, user[0] if user else None), kind_of(kernel)))
    if not rows:
        sys.exit("profile_phases.py: no samples in " + path)
    periods = sorted(p for _, _, p, _, _ in rows if p > 0)
    default = periods[len(periods) // 2] if periods else 1000000
    return [(t, tid, p or default, phase, kind) for t, tid, p, phase, kind in rows]


def report(rows, bucket_ms, runs=1):
    """The table of phases: of one run, or the mean of `runs` runs whose
    times lie apart."""
    bucket = bucket_ms / 1000
    t0 = min(r[0] for r in rows)
    cpu = collections.defaultdict(collections.Counter)  # phase -> kind -> ns
    buckets = collections.defaultdict(set)
    first = {}
    for time, tid, ns, phase, kind in rows:
        cpu[phase][kind] += ns
        buckets[phase].add(int((time - t0) / bucket))
        first.setdefault(phase, time)
    print(f"{'phase (in order of first sample)':34} {'cpu ms':>8} {'user':>7} {'faults':>7} "
          f"{'kernel':>7} {'wall ms':>8} {'threads':>7}")
    for phase in sorted(cpu, key=lambda p: first[p]):
        c = cpu[phase]
        ms = sum(c.values()) / 1e6 / runs
        w = len(buckets[phase]) * bucket_ms / runs
        print(f"{phase[:34]:34} {ms:8.1f} {c['user'] / 1e6 / runs:7.1f} "
              f"{c['fault'] / 1e6 / runs:7.1f} {c['kernel'] / 1e6 / runs:7.1f} {w:8.1f} {ms / w:7.1f}")


def timeline(rows, step_ms, bucket_ms):
    """Busy threads and leading phases, row by row."""
    t0 = min(r[0] for r in rows)
    t1 = max(r[0] for r in rows)
    step = step_ms / 1000 if step_ms > 0 else max((t1 - t0) / 40, bucket_ms / 1000)
    print(f"timeline, {step * 1e3:.1f} ms a row: start, busy threads, "
          f"leading phases (share of the row's samples)")
    per_row = collections.defaultdict(collections.Counter)
    per_row_ns = collections.Counter()
    for time, tid, ns, phase, kind in rows:
        i = int((time - t0) / step)
        per_row[i][phase + (" (faults)" if kind == "fault" else "")] += 1
        per_row_ns[i] += ns
    for i in range(int((t1 - t0) / step) + 1):
        counts = per_row[i]
        n = sum(counts.values())
        busy = per_row_ns[i] / 1e9 / step
        lead = ", ".join(f"{p} {100 * k // n}%" for p, k in counts.most_common(3)) if n else "-"
        print(f"{i * step * 1e3:8.1f} {busy:5.1f}  {lead}")


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("data", nargs="+",
                        help="perf.data files recorded with --call-graph dwarf, one per run of "
                             "the same product: the table and the timeline are the median run's")
    parser.add_argument("--mean", action="store_true",
                        help="the table is the mean of all runs (for short runs with few samples)")
    parser.add_argument("--bucket", type=float, default=1.0, help="milliseconds per bucket")
    parser.add_argument("--timeline", type=float, default=0,
                        help="milliseconds per timeline row (default: about 40 rows)")
    args = parser.parse_args()

    runs = []
    for path in args.data:
        rows = classified(path)
        span = max(r[0] for r in rows) - min(r[0] for r in rows)
        faults = sum(r[2] for r in rows if r[4] == "fault") / 1e6
        runs.append((span, path, rows, faults))
        print(f"{path}: {1e3 * span:.1f} ms from the first sample to the last, "
              f"{sum(r[2] for r in rows) / 1e6:.1f} ms of processor time, {faults:.1f} ms of it "
              f"in page faults, {len({r[1] for r in rows})} threads")
    runs.sort(key=lambda r: r[0])
    span, path, rows, _ = runs[(len(runs) - 1) // 2]
    print()
    if args.mean:
        # The runs side by side on one time axis, far apart.
        joined = []
        for i, (_, _, run_rows, _) in enumerate(runs):
            start = min(r[0] for r in run_rows)
            joined += [(1000.0 * i + r[0] - start,) + r[1:] for r in run_rows]
        print(f"the mean of the {len(runs)} runs:")
        report(joined, args.bucket, len(runs))
    else:
        print(f"the median run, {path}:")
        report(rows, args.bucket)
    print()
    timeline(rows, args.timeline, args.bucket)


if __name__ == "__main__":
    main()
