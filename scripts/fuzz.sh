#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs every target that
# fuzz/CMakeLists.txt defines for FUZZ_SECONDS (default 60) seconds, all at
# once, each seeded from its committed corpus fuzz/corpus/<target>/. New
# inputs are kept in a scratch folder, so the committed corpus stays small.
# Fails when a target crashes, leaks or has no seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
build=${FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIVOREL_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=() pids=()
while read -r target; do
  [ -n "$target" ] || continue
  seeds="fuzz/corpus/$target"
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "fuzz: $target has no seed corpus in $seeds" >&2
    exit 1
  fi
  mkdir -p "$work/$target"
  "$build/bin/$target" "$work/$target" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" >"$work/$target.log" 2>&1 &
  names+=("$target")
  pids+=($!)
done <"$build/bin/fuzz-targets.txt"

failed=0
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz: $t: ${runs:-?} runs in $seconds s, no failure"
  else
    echo "fuzz: $t FAILED; the end of its log:" >&2
    tail -n 60 "$work/$t.log" >&2
    for a in "$work/$t-"*; do [ -e "$a" ] && echo "fuzz: failing input ($a): $(od -An -tx1 "$a" | head -c 600)" >&2; done
    failed=1
  fi
done
exit $failed
