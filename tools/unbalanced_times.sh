#!/usr/bin/env bash
# Time and peak memory of unbalanced products on one core: a random operand
# of D digits times one of E digits for each E, by the multiplication core,
# GMP (mpz_set_str, mpz_mul, mpz_get_str) and Python's decimal module, each in
# a process of its own under /usr/bin/time -v, pinned to one CPU with taskset.
# The core's and GMP's digits are compared by a hash. The core and decimal run
# $REPEATS times (default 3) and show their shortest time and largest peak, for
# a shared machine; GMP, at about 40 s a run, runs once.
#   tools/unbalanced_times.sh [build-dir] [cpu] [D] [E...]
#   (default: build/release, CPU 2, D = 10^8, E = 1 10 1000 100000)
set -euo pipefail
# The comment above is the usage: --help prints it.
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
# die MESSAGE: the message and a pointer to --help on standard error, status 2.
die() {
  echo "$(basename "$0"): $*" >&2
  echo "Try '$0 --help' for the usage." >&2
  exit 2
}
# need COMMAND...: each command must be there to run.
need() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null || die "needs $c, which is not installed"
  done
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) die "unknown option '$1'" ;;
esac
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
cmake --build "$build" --target time_product >/dev/null
tool="$build/tools/time_product"
repeats="${REPEATS:-3}"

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
  measure "$tool" gmp "$long" "$e"
  gs=$secs gm=$mib gd=$digest
  measure_best python3 "$root/tools/decimal_product.py" "$long" "$e"
  ps=$secs pm=$mib
  agree=no
  [ -n "$cd" ] && [ "$cd" = "$gd" ] && agree=yes
  printf '%-12s %8s %8s %9s %9.2f %9s %9s %9s %9s\n' "$long x $e" "$cs" "$gs" "$ps" \
    "$(echo "$ps / $cs" | bc -l)" "$cm" "$gm" "$pm" "$agree"
  [ "$agree" = yes ] || { echo "core and GMP differ at $long x $e digits"; exit 1; }
done
