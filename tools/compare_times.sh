#!/usr/bin/env bash
# Time and peak memory of whole processes multiplying two random D-digit
# operands from files, side by side in one run: fftmul on one core (pinned
# with taskset -c) and on every core of its affinity mask, Python's decimal
# module (tools/decimal_product.py) and GMP (mpz_set_str, mpz_mul,
# mpz_get_str; time_product gmp-files), each under /usr/bin/time -v, with the
# ratios; then fftmul's scaling with 1, 2, 4, 8 and all cores at the sizes of
# 10^7 digits and up. Every product is compared with GMP's.
#
# fftmul's time is its whole process (reading, validation, product, printing
# to a file); decimal's and GMP's are their own from reading the files to
# the printed string, without interpreter start-up, so the ratios favour the
# peers. The default thread count is the affinity mask's, which is how the
# scaling rows restrict it.
#
#   tools/compare_times.sh [build-dir] [digits...]
#       (default 100000 1000000 10000000 100000000)
#   CPU=N picks the core of the one-core runs (default: the last one allowed).
set -euo pipefail
# usage (for --help: the comment above), die MESSAGE and need COMMAND...
source "$(dirname "$0")/script_usage.sh"
no_options "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(100000 1000000 10000000 100000000)
for d in "${sizes[@]}"; do
  [[ $d =~ ^[1-9][0-9]*$ ]] || die "digit counts must be positive integers, not '$d'"
done
need taskset bc python3 cmp
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"
if [ -n "${CPU:-}" ]; then
  taskset -c "$CPU" true 2>/dev/null || die "CPU=$CPU is not a CPU this process may run on"
fi
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target fftmul time_product >/dev/null
fftmul="$build/driver/fftmul"
tool="$build/tools/time_product"
cpus=($(taskset -c -p $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r lo hi; do
  seq "$lo" "${hi:-$lo}"; done))
cpu="${CPU:-${cpus[-1]}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time -v with standard output to $work/out and
# sets $secs (the command's own seconds from a "...: X s" line on standard
# error, else the wall clock around the process) and $mib (peak resident
# memory). Below 10^8 digits the best of three runs counts: the machine is
# shared.
measure() {
  local own="$1"
  shift
  local runs=1
  [ "$d" -ge 100000000 ] || runs=3
  secs=""
  for ((r = 0; r < runs; r++)); do
    local t0="$EPOCHREALTIME"
    if ! /usr/bin/time -v "$@" >"$work/out" 2>"$work/log"; then
      sed '/Command being timed/,$d' "$work/log" >&2
      echo "compare_times.sh: failed: $*" >&2
      exit 1
    fi
    local t1="$EPOCHREALTIME"
    local s
    if [ "$own" = own ]; then
      s="$(sed -n 's/.*: \([0-9.]*\) s$/\1/p' "$work/log" | head -1)"
    else
      s="$(echo "$t1 - $t0" | bc -l | xargs printf '%.3f')"
    fi
    [ -n "$s" ] || { echo "compare_times.sh: no time from: $*" >&2; exit 1; }
    if [ -z "$secs" ] || [ "$(echo "$s < $secs" | bc -l)" = 1 ]; then
      secs="$s"
    fi
  done
  mib="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/log")"
  [ -n "$mib" ] || { echo "compare_times.sh: no peak memory from: $*" >&2; exit 1; }
  mib=$((mib / 1024))
}

ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }

echo "machine: $(nproc) cores allowed ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %9s %9s %9s %9s | %9s %9s %9s | %7s %7s %7s %7s\n' digits fftmul_1 fftmul_all \
  decimal gmp dec/1 dec/all gmp/1 MiB_fft MiB_dec MiB_gmp mem/dec
scaling=()
for d in "${sizes[@]}"; do
  "$tool" write "$d" "$work/a" "$work/b"
  measure own "$tool" gmp-files "$work/a" "$work/b"
  gs="$secs" gm="$mib"
  mv "$work/out" "$work/gmp"
  measure wall taskset -c "$cpu" "$fftmul" @"$work/a" @"$work/b"
  s1="$secs" m1="$mib"
  cmp -s "$work/out" "$work/gmp" || { echo "fftmul and GMP differ at $d digits"; exit 1; }
  measure wall "$fftmul" @"$work/a" @"$work/b"
  sa="$secs"
  cmp -s "$work/out" "$work/gmp" || { echo "fftmul (all cores) and GMP differ at $d digits"; exit 1; }
  measure own python3 "$root/tools/decimal_product.py" "$work/a" "$work/b"
  ds="$secs" dm="$mib"
  cmp -s "$work/out" "$work/gmp" || { echo "decimal and GMP differ at $d digits"; exit 1; }
  printf '%-10s %9s %9s %9s %9s | %9s %9s %9s | %7s %7s %7s %7s\n' "$d" "$s1" "$sa" "$ds" "$gs" \
    "$(ratio "$ds" "$s1")" "$(ratio "$ds" "$sa")" "$(ratio "$gs" "$s1")" "$m1" "$dm" "$gm" \
    "$(ratio "$m1" "$dm")"
  if [ "$d" -ge 10000000 ]; then
    row="$(printf '%-10s' "$d")"
    for t in 1 2 4 8 "${#cpus[@]}"; do
      [ "$t" -le "${#cpus[@]}" ] || continue
      measure wall taskset -c "$(IFS=,; echo "${cpus[*]:0:$t}")" "$fftmul" @"$work/a" @"$work/b"
      cmp -s "$work/out" "$work/gmp" || { echo "fftmul on $t cores differs at $d digits"; exit 1; }
      row+="$(printf ' %9s' "$t:$secs")"
    done
    scaling+=("$row")
  fi
  rm -f "$work/a" "$work/b" "$work/out" "$work/gmp"
done
if [ "${#scaling[@]}" -gt 0 ]; then
  echo
  echo "fftmul seconds on 1, 2, 4, 8 and all cores (cores:seconds)"
  printf '%s\n' "${scaling[@]}"
fi
