#!/usr/bin/env bash
# Adversarial products through the whole core against GMP, with
# tools/longest_product.cpp: for each digit size K given, the longest products
# that its row of the digit table is chosen for (last) and those one digit
# longer (next: the shortest that take the next row), as products, squares
# and times a one-digit operand, with the limb patterns low, high, alt, signs
# and nines, and as products and squares with the worst block pattern at the
# row's end (found first by tools/roundoff's scan of block lengths) and, with
# FFTMUL_CLIMB_SECONDS set, the limbs that a hill-climbing search from it
# found in that many seconds (seeds FFTMUL_CLIMB_SEEDS, default "1 2"; their
# limbs stay in climb-*.txt in the current directory). Prints one line per
# product, sorted, and exits with status 1 if any differs from GMP (its
# operands are saved in the current directory).
#   tools/adversarial.sh [build-dir] [K ...]
# Default: build/release, K = 6 5 4 (the 4 -> 3 change included). The rows of
# 3 and 2 digits end where a product needs 4 GiB per array and more; their
# round-off is measured on the convolution alone by tools/roundoff_sweep.sh.
# Runs on every core; K = 4 takes a few minutes.
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
no_options "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
rows=("$@")
[ "${#rows[@]}" -gt 0 ] || rows=(6 5 4)
for k in "${rows[@]}"; do
  [[ $k =~ ^[1-9]$ ]] || die "K must be a digit count of the table (2 to 6), not '$k'"
done
seconds="${FFTMUL_CLIMB_SECONDS:-0}"
seeds="${FFTMUL_CLIMB_SEEDS:-1 2}"
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target longest_product roundoff >/dev/null
jobs=()
for k in "${rows[@]}"; do
  for side in last next; do
    for shape in product square one; do
      for pattern in low high alt signs nines; do
        jobs+=("$k $pattern $shape $side")
      done
    done
  done
  # The row's longest transform, from the table the core was built with.
  log2n="$("$build/tools/longest_product" "$k" high square last | sed -n 's/.* n=2^\([0-9]*\),.*/\1/p')"
  [ -n "$log2n" ] || die "the digit table has no row of $k digits"
  for shape in square product; do
    h="$("$build/tools/roundoff" "$k" "$log2n" blocks default "$shape" |
      sed -n 's/.*worst block:\([0-9]*\) .*/\1/p')"
    for side in last next; do
      jobs+=("$k block:$h $shape $side")
    done
    if [ "$seconds" != 0 ]; then
      for seed in $seeds; do
        "$build/tools/roundoff" "$k" "$log2n" climb "$seed" "$seconds" "$shape" >&2
        stem="$PWD/climb-$k-$log2n-$shape-$seed"
        if [ "$shape" = square ]; then
          jobs+=("$k file:$stem-a.txt square last")
        else
          jobs+=("$k file:$stem-a.txt product last file:$stem-b.txt")
        fi
      done
    fi
  done
done
status=0
printf '%s\n' "${jobs[@]}" |
  xargs -P "$(nproc)" -L 1 "$build/tools/longest_product" | sort -k1,1r -k2,2 -k3,3 -k4,4 || status=1
exit "$status"
