#!/usr/bin/env bash
# The reliability part of continuous integration: the engine called from
# several threads, the threaded transform and products over threads, under
# ThreadSanitizer (workflow preset "tsan"), and each
# fuzz target for a short fixed time (60 s by default, all three at once). Any
# data race or fuzzing finding fails the run. The Valgrind runs of fftmul are
# CTest tests of the release workflow (label "valgrind").
#
#   tools/ci_reliability.sh [fuzz-seconds-per-target]
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ "$#" -le 1 ] || die "one argument at most: the fuzzing seconds per target"
[[ "${1:-60}" =~ ^[1-9][0-9]*$ ]] || die "the fuzzing seconds must be a positive integer, not '$1'"
cd "$(dirname "$0")/.."

echo "== engine and products over threads (ThreadSanitizer)"
cmake --workflow --preset tsan

echo "== fuzzing, ${1:-60} s per target"
tools/fuzz.sh "${1:-60}"
