#!/usr/bin/env bash
# Builds the libFuzzer targets (configure preset "fuzz") and runs all of them at
# once, each for the given number of seconds (default 3600), starting from the
# seed corpus in fuzz/corpus/<target>/ and from what earlier runs found
# interesting (kept in build/fuzz/runs/<target>/corpus/, or under $FUZZ_RUNS
# when that is set). Prints for each target how long it ran, how many inputs it
# executed and whether it found anything; a finding is saved in the target's
# findings/ folder there and makes the script exit with status 1.
#
#   tools/fuzz.sh [seconds-per-target]
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ "$#" -le 1 ] || die "one argument at most: the seconds per target"
seconds="${1:-3600}"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || die "the seconds per target must be a positive integer, not '$seconds'"
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null || die "needs clang++ (apt-get install clang libclang-rt-14-dev)"

build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_operand fuzz_multiply fuzz_engine

# The longest input of each target: operands of up to a few thousand bytes;
# for the multiplication 3 bytes of header and up to 8189 digits; for the
# engine 6 bytes of header and 4096 doubles of 3 bytes (the rest of a longer
# array comes from a generator seeded by the input).
targets=(fuzz_operand fuzz_multiply fuzz_engine)
declare -A max_len=([fuzz_operand]=4096 [fuzz_multiply]=8192 [fuzz_engine]=12294)

runs="${FUZZ_RUNS:-$build/runs}"
pids=()
for t in "${targets[@]}"; do
  dir="$runs/$t"
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir/status" "$dir/seconds"
  (
    start=$(date +%s)
    status=0
    "$build/fuzz/$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=60 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
      "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1 || status=$?
    echo $(($(date +%s) - start)) >"$dir/seconds"
    echo "$status" >"$dir/status"
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done

found=0
printf '%-14s %8s %12s %9s %s\n' target seconds executions exec/s result
for t in "${targets[@]}"; do
  dir="$runs/$t"
  status=$(cat "$dir/status")
  ran=$(cat "$dir/seconds")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  findings=$(find "$dir/findings" -type f | sort)
  if [ "$status" -eq 0 ] && [ -z "$findings" ]; then
    result="no finding"
  else
    found=1
    result="FOUND (status $status): ${findings:-see $dir/log}"
  fi
  printf '%-14s %8s %12s %9s %s\n' "$t" "$ran" "${execs:-?}" "${rate:-?}" "$result"
done
if [ "$found" -ne 0 ]; then
  echo "reproduce with: $build/fuzz/<target> <finding>; logs in $runs/<target>/log" >&2
fi
exit "$found"
