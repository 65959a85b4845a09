#!/usr/bin/env bash
# Two random operands of D digits each multiplied from their files under a
# memory budget, the product written to a file: the time, the peak resident
# memory (VmHWM, as /usr/bin/time reports it) and how the product was
# computed, then the product checked against the operands by
# tools/residue_check.py, which shares nothing with the program's own check.
#   tools/beyond_memory.sh [build-dir] [D] [BUDGET] [DIR]
# Default: build/release, 10^9 digits, 2G, a directory made in $TMPDIR (or
# /tmp). The operands and the product, 4 D bytes, are written to DIR and
# removed at the end; the program's temporary file of the product, 2 D bytes
# more, goes to $TMPDIR.
set -euo pipefail
# usage (for --help: the comment above), die MESSAGE and need COMMAND....
source "$(dirname "$0")/script_usage.sh"
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) die "unknown option '$1'" ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
digits="${2:-1000000000}"
budget="${3:-2G}"
[[ $digits =~ ^[1-9][0-9]*$ ]] || die "D must be a positive number, not '$digits'"
program="$build/driver/fftmul"
[ -x "$program" ] || die "no program at $program: build it first"
[ -x /usr/bin/time ] || die "/usr/bin/time is needed (Debian's time package)"
need python3
cmake --build "$build" --target time_product >/dev/null
if [ -n "${4:-}" ]; then
  work="$4"
  mkdir -p "$work"
  trap 'rm -f "$work/a.txt" "$work/b.txt" "$work/product.txt" "$work/time.txt"' EXIT
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
"$build/tools/time_product" write "$digits" "$work/a.txt" "$work/b.txt"
/usr/bin/time -o "$work/time.txt" -f '%e %M' "$program" --verbose --memory="$budget" \
  @"$work/a.txt" @"$work/b.txt" >"$work/product.txt"
read -r seconds kib <"$work/time.txt"
echo "$digits x $digits digits within $budget: $seconds s, peak $((kib / 1024)) MiB"
python3 "$root/tools/residue_check.py" "$work/a.txt" "$work/b.txt" "$work/product.txt"
