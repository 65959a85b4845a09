#!/usr/bin/env bash
# The whole decimal product against the binary multiplication alone, side by
# side in one run: fftmul multiplying two random D-digit operands from files
# (its whole process, the product written to a file) on one core against
# GMP's mpn_mul on one core, and on every core against FLINT's threaded FFT
# multiplication (flint_mpn_mul_fft_main) on as many threads, each binary
# multiplier timed alone on random limbs of the operands' bit length
# (tools/binary_product, no conversion timed); and Python's decimal module
# from the same files on one core (tools/decimal_product.py). Prints the
# seconds and the ratios; fftmul's products, on one core and on all, are
# compared with decimal's.
#
# The runs are interleaved, program after program at each size, and each
# measured run follows an unmeasured one of the same program: on a virtual
# machine the first touch of memory that another process has just freed can
# cost seconds of system time at 10^8 digits.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: tools/compare_binary.sh [build-dir] [digits...]
       (default build-dir: build/release; default digits: 1000000 10000000 100000000)

Times, in one interleaved run, fftmul's whole decimal product from files against
GMP's mpn_mul alone on one core and FLINT's threaded FFT multiplication alone on
every core, on operands of the same bit length, and Python's decimal on one core;
prints the seconds and these ratios:
  fftmul_1/gmp     fftmul on one core over mpn_mul on one core
  fftmul_all/flint fftmul on all cores over FLINT's FFT on as many threads
  dec/fftmul_1     decimal on one core over fftmul on one core
  dec/fftmul_all   decimal on one core over fftmul on all cores

Environment:
  CPU=N     the core of the one-core runs (default: the last one allowed)
  ROUNDS=R  interleaved rounds; the best of each program counts (default 1)
  BASELINE=PROGRAM  also times PROGRAM (another fftmul, e.g. an earlier
            build) on one core and on all, interleaved with the others, and
            prints these ratios for it in a second table

Needs: cmake, ninja-build, g++, libgmp-dev, libflint-dev, python3, util-linux
(taskset).
EOF
}

case "${1:-}" in
-h | --help)
  usage
  exit 0
  ;;
-*)
  echo "compare_binary.sh: unknown option $1" >&2
  echo "Try 'tools/compare_binary.sh --help' for more information." >&2
  exit 2
  ;;
esac

fail() {
  echo "compare_binary.sh: $*" >&2
  exit 1
}

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000000 10000000 100000000)
for d in "${sizes[@]}"; do
  [[ "$d" =~ ^[1-9][0-9]*$ ]] || fail "not a digit count: $d"
done
rounds="${ROUNDS:-1}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS is not a positive count: $rounds"

command -v taskset >/dev/null || fail "taskset is missing (apt-get install util-linux)"
command -v cmake >/dev/null || fail "cmake is missing (apt-get install cmake)"
python3 -c 'import decimal' 2>/dev/null || fail "python3 with its decimal module is missing (apt-get install python3)"

cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null || fail "cannot configure $build"
if ! grep -q '^FFTMUL_HAVE_FLINT:INTERNAL=ON$' "$build/CMakeCache.txt"; then
  fail "FLINT is missing, so tools/binary_product is not built (apt-get install libflint-dev)"
fi
cmake --build "$build" --target fftmul time_product binary_product >/dev/null ||
  fail "cannot build fftmul and the tools in $build"
fftmul="$build/driver/fftmul"
baseline="${BASELINE:-}"
if [ -n "$baseline" ]; then
  [ -x "$baseline" ] || fail "BASELINE is not a program: $baseline"
fi
writer="$build/tools/time_product"
binary="$build/tools/binary_product"

cpus=($(taskset -c -p $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r lo hi; do
  seq "$lo" "${hi:-$lo}"; done))
cpu="${CPU:-${cpus[-1]}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The seconds on a "...: X s" line of a file.
own_seconds() { sed -n 's/.*: \([0-9.]*\) s$/\1/p' "$1" | head -1; }

# Runs a command twice, unmeasured then measured, with standard output to
# the file $1 and standard error to $work/log, and sets $secs: the wall clock
# around the process when $2 is "wall", else its own seconds ("own"), taken
# from its standard output ("own-out") or its standard error ("own-err").
measure() {
  local out="$1" how="$2"
  shift 2
  "$@" >"$out" 2>"$work/log" || fail "failed: $* ($(head -c 300 "$work/log"))"
  local t0="$EPOCHREALTIME"
  "$@" >"$out" 2>"$work/log" || fail "failed: $* ($(head -c 300 "$work/log"))"
  local t1="$EPOCHREALTIME"
  case "$how" in
  wall) secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" ;;
  own-out) secs="$(own_seconds "$out")" ;;
  own-err) secs="$(own_seconds "$work/log")" ;;
  esac
  [ -n "$secs" ] || fail "no time from: $*"
}

# measure() on the core of the one-core runs: the shell that starts the
# program is pinned, so that no wrapper process is timed with it.
measure_on_one() {
  (
    taskset -p -c "$cpu" "$BASHPID" >/dev/null
    measure "$@"
    echo "$secs" >"$work/secs"
  )
  secs="$(cat "$work/secs")"
}

# The smaller of a best-so-far (empty at first) and a new time.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "machine: ${#cpus[@]} cores allowed ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')); one-core runs on core $cpu"
echo "fftmul: whole process from files; gmp, flint: the multiplication alone; decimal: from reading the files to the printed string"
printf '%-10s %9s %9s %9s %9s %9s | %12s %16s %12s %14s | %s\n' digits fftmul_1 gmp fftmul_all \
  flint decimal fftmul_1/gmp fftmul_all/flint dec/fftmul_1 dec/fftmul_all "load before, after"
base_rows=()
for d in "${sizes[@]}"; do
  before="$(load)"
  "$writer" write "$d" "$work/a" "$work/b" || fail "cannot write the operands of $d digits"
  f1="" gm="" fa="" fl="" de="" b1="" ba=""
  for ((r = 0; r < rounds; r++)); do
    if [ -n "$baseline" ]; then
      measure_on_one "$work/base_1" wall "$baseline" @"$work/a" @"$work/b"
      b1="$(best "$b1" "$secs")"
      measure "$work/base_all" wall "$baseline" @"$work/a" @"$work/b"
      ba="$(best "$ba" "$secs")"
      cmp -s "$work/base_1" "$work/base_all" || fail "the baseline on one core and on all differ at $d digits"
    fi
    measure_on_one "$work/fftmul_1" wall "$fftmul" @"$work/a" @"$work/b"
    f1="$(best "$f1" "$secs")"
    measure_on_one "$work/gmp" own-out "$binary" gmp "$d"
    gm="$(best "$gm" "$secs")"
    measure "$work/fftmul_all" wall "$fftmul" @"$work/a" @"$work/b"
    fa="$(best "$fa" "$secs")"
    measure "$work/flint" own-out "$binary" flint "$d" "${#cpus[@]}"
    fl="$(best "$fl" "$secs")"
    measure_on_one "$work/decimal" own-err python3 "$root/tools/decimal_product.py" \
      "$work/a" "$work/b"
    de="$(best "$de" "$secs")"
    cmp -s "$work/fftmul_1" "$work/decimal" || fail "fftmul on one core and decimal differ at $d digits"
    cmp -s "$work/fftmul_all" "$work/decimal" || fail "fftmul on all cores and decimal differ at $d digits"
  done
  printf '%-10s %9s %9s %9s %9s %9s | %12s %16s %12s %14s | %s\n' "$d" "$f1" "$gm" "$fa" "$fl" "$de" \
    "$(ratio "$f1" "$gm")" "$(ratio "$fa" "$fl")" "$(ratio "$de" "$f1")" "$(ratio "$de" "$fa")" \
    "$before; $(load)"
  if [ -n "$baseline" ]; then
    base_rows+=("$(printf '%-10s %9s %9s | %12s %16s %12s %14s | %12s %14s' "$d" "$b1" "$ba" \
      "$(ratio "$b1" "$gm")" "$(ratio "$ba" "$fl")" "$(ratio "$de" "$b1")" "$(ratio "$de" "$ba")" \
      "$(ratio "$f1" "$b1")" "$(ratio "$fa" "$ba")")")
  fi
  rm -f "$work"/*
done
if [ -n "$baseline" ]; then
  echo "baseline: $baseline, in the same rounds"
  printf '%-10s %9s %9s | %12s %16s %12s %14s | %12s %14s\n' digits base_1 base_all base_1/gmp \
    base_all/flint dec/base_1 dec/base_all fftmul_1/base fftmul_all/base
  printf '%s\n' "${base_rows[@]}"
fi
