#!/usr/bin/env bash
# Time and peak memory of unbalanced products: a random operand of D digits
# times one of E digits for each E, in two tables.
#
# In process, on one core: the multiplication core, GMP (mpz_set_str,
# mpz_mul, mpz_get_str) and Python's decimal module, each timing itself from
# the digits to the digits in a process of its own under /usr/bin/time -v,
# pinned to one CPU with taskset. The core's and GMP's digits are compared by
# a hash. GMP, at about 40 s a run, runs once (GMP=0 leaves it out).
#
# Whole processes, from files to a file: fftmul on the CPU and on every core,
# Python's decimal (tools/decimal_product.py with the files) on the CPU, and,
# as the floor of any program that reads the operands and writes the
# product, dd copying both files into one in reads and writes of 1 MiB on
# the CPU (cat may copy within the kernel, without reading at all). The
# wall clock around each process, after an unmeasured run of it; the peak
# memory from that unmeasured run. fftmul's products are compared with
# decimal's.
#
# Everything but GMP runs $REPEATS times (default 3), interleaved in the
# whole-process table, and shows its shortest time and largest peak, for a
# shared machine.
#   tools/unbalanced_times.sh [build-dir] [cpu] [D] [E...]
#   (default: build/release, CPU 2, D = 10^8, E = 1 10 1000 100000)
set -euo pipefail
# usage (for --help: the comment above), die MESSAGE and need COMMAND...
source "$(dirname "$0")/script_usage.sh"
no_options "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
cpu="${2:-2}"
long="${3:-100000000}"
shift 3 || shift $#
shorts=("$@")
[ "${#shorts[@]}" -gt 0 ] || shorts=(1 10 1000 100000)
[[ $cpu =~ ^[0-9]+$ ]] || die "the CPU must be a CPU number, not '$cpu'"
for digits in "$long" "${shorts[@]}"; do
  [[ $digits =~ ^[1-9][0-9]*$ ]] || die "digit counts must be positive integers, not '$digits'"
done
need taskset bc python3 lscpu
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"
taskset -c "$cpu" true 2>/dev/null || die "CPU $cpu is not one this process may run on"
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target fftmul time_product >/dev/null
tool="$build/tools/time_product"
fftmul="$build/driver/fftmul"
repeats="${REPEATS:-3}"
with_gmp="${GMP:-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one command on the CPU; sets secs (its own report of the product's
# time), mib (peak resident memory) and digest (of the product, when it
# prints one).
measure() {
  local log out
  log="$(mktemp)"
  if ! out="$(taskset -c "$cpu" /usr/bin/time -v "$@" 2>"$log")"; then
    sed '/Command being timed/,$d' "$log" >&2
    rm -f "$log"
    echo "unbalanced_times.sh: failed: $*" >&2
    exit 1
  fi
  secs="$(sed -n 's/.*: \([0-9.]*\) s.*/\1/p' <<<"$out" | head -1)"
  digest="$(sed -n 's/^digest //p' <<<"$out")"
  mib="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")"
  rm -f "$log"
  if [ -z "$secs" ] || [ -z "$mib" ]; then
    echo "unbalanced_times.sh: no time or no peak memory from: $*" >&2
    exit 1
  fi
  mib=$((mib / 1024))
}

# measure, $repeats times: the shortest time and the largest peak.
measure_best() {
  local best_secs="" best_mib=0 i
  for ((i = 0; i < repeats; i++)); do
    measure "$@"
    if [ -z "$best_secs" ] || [ "$(echo "$secs < $best_secs" | bc -l)" = 1 ]; then
      best_secs=$secs
    fi
    [ "$mib" -gt "$best_mib" ] && best_mib=$mib
  done
  secs=$best_secs
  mib=$best_mib
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(lscpu | sed -n 's/^Model name: *//p'), CPU $cpu"
printf '%-12s %8s %8s %9s %9s %9s %9s %9s %9s\n' "D x E" core_s gmp_s decimal_s \
  dec/core core_MiB gmp_MiB dec_MiB agree
for e in "${shorts[@]}"; do
  measure_best "$tool" core "$long" "$e"
  cs=$secs cm=$mib cd=$digest
  gs=- gm=- gd=$cd
  if [ "$with_gmp" != 0 ]; then
    measure "$tool" gmp "$long" "$e"
    gs=$secs gm=$mib gd=$digest
  fi
  measure_best python3 "$root/tools/decimal_product.py" "$long" "$e"
  ps=$secs pm=$mib
  agree=no
  [ -n "$cd" ] && [ "$cd" = "$gd" ] && agree=yes
  printf '%-12s %8s %8s %9s %9.2f %9s %9s %9s %9s\n' "$long x $e" "$cs" "$gs" "$ps" \
    "$(echo "$ps / $cs" | bc -l)" "$cm" "$gm" "$pm" "$agree"
  [ "$agree" = yes ] || { echo "core and GMP differ at $long x $e digits"; exit 1; }
done

# Whole processes. whole OUT CPUS COMMAND...: an unmeasured run under
# /usr/bin/time -v (for the peak, in $mib) and a measured one, on the CPUs
# given ("all" for no pinning), standard output to OUT; sets secs to the
# measured run's wall clock.
whole() {
  local out="$1" cpus="$2" pin=()
  shift 2
  [ "$cpus" = all ] || pin=(taskset -c "$cpus")
  if ! "${pin[@]}" /usr/bin/time -v "$@" >"$out" 2>"$work/log"; then
    sed '/Command being timed/,$d' "$work/log" >&2
    echo "unbalanced_times.sh: failed: $*" >&2
    exit 1
  fi
  mib="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/log")"
  mib=$((mib / 1024))
  local t0 t1
  if [ "$cpus" = all ]; then
    t0="$EPOCHREALTIME"
    "$@" >"$out" 2>"$work/log" || { echo "unbalanced_times.sh: failed: $*" >&2; exit 1; }
    t1="$EPOCHREALTIME"
  else
    # The shell is pinned and runs the program itself: no wrapper is timed.
    read -r t0 t1 < <(
      taskset -p -c "$cpus" "$BASHPID" >/dev/null
      a="$EPOCHREALTIME"
      "$@" >"$out" 2>"$work/log" || exit 1
      echo "$a $EPOCHREALTIME"
    ) || true
    [ -n "${t1:-}" ] || { echo "unbalanced_times.sh: failed: $*" >&2; exit 1; }
  fi
  secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')"
}

best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

echo
echo "whole processes from files: fftmul on CPU $cpu and on all $(nproc) cores, decimal and dd A, B on CPU $cpu; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %9s %9s %9s %9s %11s %11s %12s %12s %9s %9s\n' "D x E" fftmul_1 fftmul_all \
  decimal copy dec/fftmul1 dec/fftmulA fftmul1/copy fftmulA/copy f1_MiB dec_MiB
"$tool" write "$long" "$work/a" "$work/unused" >/dev/null
rm -f "$work/unused"
for e in "${shorts[@]}"; do
  "$tool" write "$e" "$work/b" "$work/unused" >/dev/null
  f1="" fa="" de="" co="" f1m=0 dem=0
  for ((i = 0; i < repeats; i++)); do
    whole "$work/p1" "$cpu" "$fftmul" @"$work/a" @"$work/b"
    f1="$(best "$f1" "$secs")"
    [ "$mib" -gt "$f1m" ] && f1m=$mib
    whole "$work/pa" all "$fftmul" @"$work/a" @"$work/b"
    fa="$(best "$fa" "$secs")"
    whole "$work/pd" "$cpu" python3 "$root/tools/decimal_product.py" "$work/a" "$work/b"
    de="$(best "$de" "$secs")"
    [ "$mib" -gt "$dem" ] && dem=$mib
    whole "$work/copy" "$cpu" bash -c 'dd if="$0" bs=1M status=none && dd if="$1" bs=1M status=none' \
      "$work/a" "$work/b"
    co="$(best "$co" "$secs")"
    cmp -s "$work/p1" "$work/pd" || { echo "fftmul on one core and decimal differ at $long x $e digits"; exit 1; }
    cmp -s "$work/pa" "$work/pd" || { echo "fftmul on all cores and decimal differ at $long x $e digits"; exit 1; }
  done
  printf '%-12s %9s %9s %9s %9s %11s %11s %12s %12s %9s %9s\n' "$long x $e" "$f1" "$fa" "$de" "$co" \
    "$(ratio "$de" "$f1")" "$(ratio "$de" "$fa")" "$(ratio "$f1" "$co")" "$(ratio "$fa" "$co")" \
    "$f1m" "$dem"
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
