#!/usr/bin/env bash
# Round-off of the convolution for every digit size at and near the lengths
# the table chooses it for, with the adversarial limb patterns of
# tools/roundoff.cpp (tools/adversary.h): the extremes and random limbs, the
# block patterns over every block length of the "default" list, as squares
# and as products, and (with FFTMUL_CLIMB_SECONDS set) a hill-climbing search
# from the worst block pattern for that many seconds per seed.
#   tools/roundoff_sweep.sh [build-dir] [K:LOG2MIN:LOG2MAX ...]
# Default: each row's longest length, half of it and twice it, for 6, 5, 4
# and 3 digits (at 2^27 doubles and more the scan takes only the block
# lengths 1 to 16 and a few above, and minutes per line). 3 digits at 2^29
# and 2 digits at 2^29 and 2^30 are too large for a routine sweep (4 and
# 8 GiB per array): run them alone, as doc/roundoff.md shows.
# Environment: FFTMUL_CLIMB_SECONDS (default 0: no search), FFTMUL_CLIMB_SEEDS
# (default "1 2"); the searches write their best limbs to climb-*.txt in the
# current directory. One process at a time, so memory stays that of one
# product.
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
no_options "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
ranges=("$@")
[ "${#ranges[@]}" -gt 0 ] || ranges=(6:8:10 5:14:16 4:20:22 3:26:28)
for range in "${ranges[@]}"; do
  [[ $range =~ ^[1-9]:[0-9]+:[0-9]+$ ]] || die "a range is K:LOG2MIN:LOG2MAX, such as 4:20:22, not '$range'"
  IFS=: read -r _ lo hi <<<"$range"
  [ "$lo" -le "$hi" ] || die "in '$range' LOG2MIN is above LOG2MAX"
done
seconds="${FFTMUL_CLIMB_SECONDS:-0}"
seeds="${FFTMUL_CLIMB_SEEDS:-1 2}"
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target roundoff >/dev/null
tool="$build/tools/roundoff"
for range in "${ranges[@]}"; do
  IFS=: read -r k lo hi <<<"$range"
  for ((m = lo; m <= hi; ++m)); do
    for pattern in low high alt signs random nines; do
      "$tool" "$k" "$m" "$pattern"
    done
    "$tool" "$k" "$m" signs square
    lengths=default
    [ "$m" -le 26 ] || lengths=1-16,20,24,30,32,48,64,96,128
    for shape in square product; do
      "$tool" "$k" "$m" blocks "$lengths" "$shape" | tail -n 1
      if [ "$seconds" != 0 ]; then
        for seed in $seeds; do
          "$tool" "$k" "$m" climb "$seed" "$seconds" "$shape" "$lengths" | tail -n 1
        done
      fi
    done
  done
done
