#!/usr/bin/env bash
# Counts, under valgrind's callgrind, the instructions one block costs
# through VST 2's processReplacing (with its event list) and through LV2's
# run, for the same sound and the same 16 held notes (bench_lv2_run --count),
# and prints both and their ratio. The count does not depend on the load of
# the machine: two runs print the same figures.
#
#   bench/lv2/count-instructions.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" 2>/dev/null && pwd)" || { echo "build folder ${1:-$root/build} not found" >&2; exit 1; }
bench="$build/bin/bench_lv2_run"
[ -x "$bench" ] || { echo "$bench not found (build the bench_lv2_run target)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
work="$(mktemp -d /tmp/ivorel-count.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# Collection is off at the start: the bench switches it on around each
# format's blocks only and dumps each format's count apart.
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/out" "$bench" --count \
  >"$work/bench.txt" 2>"$work/valgrind.txt" || { cat "$work/valgrind.txt" >&2; exit 1; }
blocks="$(sed -n 's/^counted \([0-9]*\) blocks.*/\1/p' "$work/bench.txt")"
total() {  # total DUMP-NAME: the instructions of the dump its client request named
  local f
  for f in "$work"/out.*; do
    if grep -q "^desc: Trigger: Client Request: $1\$" "$f"; then
      sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$f"
      return
    fi
  done
  echo "no callgrind dump named $1" >&2
  exit 1
}
vst="$(total vst2)"
lv2="$(total lv2)"
cat "$work/bench.txt"
awk -v v="$vst" -v l="$lv2" -v n="$blocks" 'BEGIN {
  printf "instructions per block: VST 2 processReplacing %.0f, LV2 run %.0f\n", v / n, l / n
  printf "LV2 / VST 2: %.4f (LV2 %+.0f instructions per block)\n", l / v, (l - v) / n
}'
