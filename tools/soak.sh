#!/usr/bin/env bash
# Soak of the multiplication core against GMP: random products with operands
# of 1 to 10^6 digits (log-uniform, both signs, a share of structured
# operands), compared digit for digit, then the summary and the table of the
# largest rounding distance for each digit size and transform length.
#   tools/soak.sh [cases] [threads] [seed]
# Defaults: 100000 cases, every core, seed 1. Builds the soak tool first, in
# $FFTMUL_BUILD (default build/release) with FFTMUL_BUILD_TOOLS on. Operands of
# a product that differs from GMP's or fails are saved under
# $FFTMUL_SOAK_FAILURES (default soak-failures/ in the current directory),
# and the script exits with status 1. About 7 minutes for 10^5 cases on 6
# threads of a shared machine.
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ "$#" -le 3 ] || die "at most three arguments: cases, threads, seed"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FFTMUL_BUILD:-$root/build/release}"
cases="${1:-100000}"
threads="${2:-$(nproc)}"
seed="${3:-1}"
[[ $cases =~ ^[1-9][0-9]*$ ]] || die "cases must be a positive integer, not '$cases'"
[[ $threads =~ ^[1-9][0-9]*$ ]] || die "threads must be a positive integer, not '$threads'"
[[ $seed =~ ^[0-9]+$ ]] || die "seed must be a non-negative integer, not '$seed'"
failures="${FFTMUL_SOAK_FAILURES:-$PWD/soak-failures}"
cmake -S "$root" -B "$build" -DFFTMUL_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target soak >/dev/null
mkdir -p "$failures"
echo "operands of failing products go to $failures" >&2
"$build/tools/soak" "$cases" "$threads" "$seed" "$failures"
