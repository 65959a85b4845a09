#!/usr/bin/env bash
# Round-off of the convolution for every digit size at the lengths around the
# ones the table chooses it for, with the adversarial limb patterns of
# tools/roundoff.cpp, as products and as squares.
#   tools/roundoff_sweep.sh [build-dir] [K:LOG2MIN:LOG2MAX ...]
# Default: the longest length of each row of the table and one length beyond
# (the rows of 3 and 2 digits end at the engine's limit, where the squares
# take half the memory of products: 2^30 doubles is 8 GiB per array).
# The longest runs take minutes and up to 16 GiB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
ranges=("$@")
[ "${#ranges[@]}" -gt 0 ] || ranges=(6:10:11 5:16:17 4:22:23 3:28:29)
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target roundoff >/dev/null
for range in "${ranges[@]}"; do
  IFS=: read -r k lo hi <<<"$range"
  for ((m = lo; m <= hi; ++m)); do
    for pattern in low high alt signs random nines; do
      "$build/tools/roundoff" "$k" "$m" "$pattern"
    done
    "$build/tools/roundoff" "$k" "$m" signs square
  done
done
if [ "$#" -eq 0 ]; then
  for k in 3 2; do
    for pattern in low alt signs; do
      "$build/tools/roundoff" "$k" 30 "$pattern" square
    done
  done
fi
