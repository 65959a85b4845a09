#!/usr/bin/env bash
# Time and peak resident memory of the program on two random operands of D
# digits each under memory budgets, side by side: every round runs each
# number of threads with each budget once unmeasured and once measured, in
# turn, so that the budgets share the machine's state; the products are
# compared with the default's. Each line gives the time as a multiple of the
# first budget's with the same threads in the same round.
#   tools/budget_times.sh [--threads=LIST] [build-dir] [D] [ROUNDS] [BUDGET ...]
# Default: build/release, 10^8 digits, 2 rounds, budgets "default" (no
# --memory) and 572M, the program's own choice of threads. A BUDGET is what
# --memory takes, or "default"; LIST is numbers of threads for -j, separated
# by commas (--threads=1,15).
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
threads=(program)
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  --threads=*)
    IFS=, read -r -a threads <<<"${1#--threads=}"
    for t in "${threads[@]}"; do
      [[ $t =~ ^[1-9][0-9]*$ ]] || die "threads must be positive numbers, not '$t'"
    done
    shift
    ;;
  -*) die "unknown option '$1'" ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
digits="${2:-100000000}"
rounds="${3:-2}"
shift $(($# < 3 ? $# : 3))
budgets=("$@")
[ "${#budgets[@]}" -gt 0 ] || budgets=(default 572M)
[[ $digits =~ ^[1-9][0-9]*$ ]] || die "D must be a positive number, not '$digits'"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number, not '$rounds'"
program="$build/driver/fftmul"
[ -x "$program" ] || die "no program at $program: build it first"
[ -x /usr/bin/time ] || die "/usr/bin/time is needed (Debian's time package)"
cmake --build "$build" --target time_product >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/time_product" write "$digits" "$work/a.txt" "$work/b.txt"
# The options of one run: threads, then budget.
args() {
  [ "$1" = program ] || echo "-j$1"
  [ "$2" = default ] || echo "--memory=$2"
}
"$program" @"$work/a.txt" @"$work/b.txt" >"$work/want.txt"
printf '%-5s %-8s %-10s %8s %7s %10s  %s\n' round threads budget seconds ratio 'peak MiB' 'how'
for ((r = 1; r <= rounds; ++r)); do
  for t in "${threads[@]}"; do
    first=""
    for budget in "${budgets[@]}"; do
      mapfile -t options < <(args "$t" "$budget")
      "$program" "${options[@]}" @"$work/a.txt" @"$work/b.txt" >/dev/null 2>&1 || true
      if ! /usr/bin/time -o "$work/time.txt" -f '%e %M' "$program" --verbose "${options[@]}" \
        @"$work/a.txt" @"$work/b.txt" >"$work/got.txt" 2>"$work/err.txt"; then
        printf '%-5s %-8s %-10s %8s %7s %10s  %s\n' "$r" "$t" "$budget" - - - \
          "$(head -n 1 "$work/err.txt")"
        continue
      fi
      cmp -s "$work/got.txt" "$work/want.txt" || die "the product under $budget differs"
      read -r seconds kib <"$work/time.txt"
      [ -n "$first" ] || first="$seconds"
      ratio="$(awk -v s="$seconds" -v f="$first" 'BEGIN { printf "%.2f", (f > 0 ? s / f : 0) }')"
      how="$(sed -e 's/^[^:]*: product //' -e 's/: estimated.*//' "$work/err.txt" | head -n 1)"
      printf '%-5s %-8s %-10s %8s %7s %10d  %s\n' "$r" "$t" "$budget" "$seconds" "$ratio" \
        $((kib / 1024)) "$how"
    done
  done
done
