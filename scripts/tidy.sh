#!/usr/bin/env bash
# Runs the checks of .clang-tidy over every source file of a configured build
# (default build/, configured by cmake; CMakeLists.txt writes the compile
# database) and fails on any finding. JOBS sets the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure the build first" >&2
  exit 2
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
run-clang-tidy -quiet -j"${JOBS:-$(nproc)}" -p "$build" \
  "$PWD/(core|engine|effects|programs|editor|resources|platform|tools|tests|bench|fuzz)/" >"$out" 2>&1 || status=$?
if [ $status -ne 0 ] || grep -qE '(warning|error): ' "$out"; then
  grep -E '(warning|error): ' "$out" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2 || cat "$out" >&2
  echo "clang-tidy found problems" >&2
  exit 1
fi
echo "clang-tidy: no findings ($(grep -c '^clang-tidy' "$out") files)"
