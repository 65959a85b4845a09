#!/usr/bin/env bash
# Time and peak resident memory of the program on two random operands of D
# digits each under memory budgets, side by side: every round runs each
# budget once unmeasured and once measured, in turn, so that the budgets
# share the machine's state; the products are compared with the default's.
#   tools/budget_times.sh [build-dir] [D] [ROUNDS] [BUDGET ...]
# Default: build/release, 10^8 digits, 2 rounds, budgets "default" (no
# --memory) and 572M. A BUDGET is what --memory takes, or "default".
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
no_options "$@"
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
args() { [ "$1" = default ] && echo "" || echo "--memory=$1"; }
"$program" @"$work/a.txt" @"$work/b.txt" >"$work/want.txt"
printf '%-10s %8s %10s  %s\n' budget seconds 'peak MiB' 'how'
for ((r = 1; r <= rounds; ++r)); do
  for budget in "${budgets[@]}"; do
    # shellcheck disable=SC2046
    "$program" $(args "$budget") @"$work/a.txt" @"$work/b.txt" >/dev/null 2>&1 || true
    # shellcheck disable=SC2046
    if ! /usr/bin/time -o "$work/time.txt" -f '%e %M' "$program" --verbose $(args "$budget") \
      @"$work/a.txt" @"$work/b.txt" >"$work/got.txt" 2>"$work/err.txt"; then
      printf '%-10s %8s %10s  %s\n' "$budget" - - "$(head -n 1 "$work/err.txt")"
      continue
    fi
    cmp -s "$work/got.txt" "$work/want.txt" || die "the product under $budget differs"
    read -r seconds kib <"$work/time.txt"
    how="$(sed -e 's/^[^:]*: product //' -e 's/: estimated.*//' "$work/err.txt" | head -n 1)"
    printf '%-10s %8s %10d  %s\n' "$budget" "$seconds" $((kib / 1024)) "$how"
  done
done
