#!/usr/bin/env bash
# Builds the measuring tools against a release build of the project:
#   tools/build_tools.sh [build-dir]   (default: build/release)
# The tools land in <build-dir>/tools/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target fftmul_core >/dev/null
mkdir -p "$build/tools"
flags=(-std=c++20 -O3 -ffp-contract=off -fno-fast-math -Wall -Wextra -I"$root")
libs=("$build/driver/core/libfftmul_core.a" "$build/fft/libfftengine.a" -lgmp -lm)
for tool in roundoff time_product longest_product soak; do
  g++ "${flags[@]}" -pthread "$root/tools/$tool.cpp" "${libs[@]}" -o "$build/tools/$tool"
done
