#!/usr/bin/env bash
# Time and peak memory of one product of two random D-digit operands: the
# multiplication core, GMP (mpz_set_str, mpz_mul, mpz_get_str) and Python's
# decimal module, each in a process of its own under /usr/bin/time -v.
#   tools/compare_times.sh [build-dir] [digits...]   (default 100000 1000000 10000000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(100000 1000000 10000000)
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target time_product >/dev/null
tool="$build/tools/time_product"

# Prints "<seconds> <peak RSS in MiB>" for one command.
measure() {
  local log
  log="$(mktemp)"
  local out
  out="$(/usr/bin/time -v "$@" 2>"$log")"
  local secs rss
  secs="$(sed -n 's/.*: \([0-9.]*\) s.*/\1/p' <<<"$out" | head -1)"
  rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")"
  rm -f "$log"
  echo "$secs $((rss / 1024))"
}

printf '%-10s %10s %10s %10s %9s %9s %12s %12s %12s\n' digits core_s gmp_s decimal_s \
  core/gmp core/dec core_MiB gmp_MiB decimal_MiB
for d in "${sizes[@]}"; do
  "$tool" check "$d" >/dev/null || { echo "core and GMP differ at $d digits"; exit 1; }
  read -r cs cm < <(measure "$tool" core "$d")
  read -r gs gm < <(measure "$tool" gmp "$d")
  read -r ps pm < <(measure python3 "$root/tools/decimal_product.py" "$d")
  printf '%-10s %10s %10s %10s %9.2f %9.2f %12s %12s %12s\n' "$d" "$cs" "$gs" "$ps" \
    "$(echo "$cs / $gs" | bc -l)" "$(echo "$cs / $ps" | bc -l)" "$cm" "$gm" "$pm"
done
