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
cd "$(dirname "$0")/.."

echo "== engine and products over threads (ThreadSanitizer)"
cmake --workflow --preset tsan

echo "== fuzzing, ${1:-60} s per target"
tools/fuzz.sh "${1:-60}"
