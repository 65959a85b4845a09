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
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
cpu="${2:-2}"
long="${3:-100000000}"
shift 3 || shift $#
shorts=("$@")
[ "${#shorts[@]}" -gt 0 ] || shorts=(1 10 1000 100000)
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
  out="$(taskset -c "$cpu" /usr/bin/time -v "$@" 2>"$log")"
  secs="$(sed -n 's/.*: \([0-9.]*\) s.*/\1/p' <<<"$out" | head -1)"
  digest="$(sed -n 's/^digest //p' <<<"$out")"
  mib="$(($(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log") / 1024))"
  rm -f "$log"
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
  [ "$cd" = "$gd" ] && agree=yes
  printf '%-12s %8s %8s %9s %9.2f %9s %9s %9s %9s\n' "$long x $e" "$cs" "$gs" "$ps" \
    "$(echo "$ps / $cs" | bc -l)" "$cm" "$gm" "$pm" "$agree"
  [ "$agree" = yes ] || { echo "core and GMP differ at $long x $e digits"; exit 1; }
done
