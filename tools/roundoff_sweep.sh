#!/usr/bin/env bash
# Round-off of the convolution for every digit size at the lengths around the
# ones the table chooses it for, with the adversarial limb patterns of
# tools/roundoff.cpp, as products and as squares.
#   tools/roundoff_sweep.sh [build-dir] [K:LOG2MIN:LOG2MAX ...]
# Default: the rows of the table and one length beyond each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
ranges=("$@")
[ "${#ranges[@]}" -gt 0 ] || ranges=(7:8:12 6:10:14 5:14:18 4:20:26)
"$root/tools/build_tools.sh" "$build"
for range in "${ranges[@]}"; do
  IFS=: read -r k lo hi <<<"$range"
  for ((m = lo; m <= hi; ++m)); do
    for pattern in low high alt signs random nines; do
      "$build/tools/roundoff" "$k" "$m" "$pattern"
    done
    "$build/tools/roundoff" "$k" "$m" signs square
  done
done
