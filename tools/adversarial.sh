#!/usr/bin/env bash
# Adversarial products through the whole core against GMP, with
# tools/longest_product.cpp: for each digit size K given, the longest products
# that its row of the digit table is chosen for (last) and those one digit
# longer (next: the shortest that take the next row), as products, squares
# and times a one-digit operand, with the limb patterns low, high, alt, signs
# and nines. Prints one line per product, sorted, and exits with status 1 if
# any differs from GMP (its operands are saved in the current directory).
#   tools/adversarial.sh [build-dir] [K ...]
# Default: build/release, K = 6 5 4 (the 4 -> 3 change included). The rows of
# 3 and 2 digits end at the engine's limit, with operands of 8 * 10^8 digits
# and more; their round-off is measured on the convolution alone by
# tools/roundoff_sweep.sh. Runs on every core; K = 4 takes a minute or two.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
rows=("$@")
[ "${#rows[@]}" -gt 0 ] || rows=(6 5 4)
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target longest_product >/dev/null
jobs=()
for k in "${rows[@]}"; do
  for side in last next; do
    for shape in product square one; do
      for pattern in low high alt signs nines; do
        jobs+=("$k $pattern $shape $side")
      done
    done
  done
done
status=0
printf '%s\n' "${jobs[@]}" |
  xargs -P "$(nproc)" -L 1 "$build/tools/longest_product" | sort -k1,1r -k2,2 -k3,3 -k4,4 || status=1
exit "$status"
