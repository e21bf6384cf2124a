#!/usr/bin/env bash
# Applies .clang-format to the C++ sources we keep in git, or to the files
# named on the command line. --check changes nothing: it lists the files that
# would change and exits 1 when there are any.
#
#   bash scripts/format.sh [--check] [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.c' '*.cpp' '*.inc')
fi
if [ $check = 1 ]; then
  bad=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      bad=1
    fi
  done
  exit $bad
fi
clang-format --style=file -i "${files[@]}"
