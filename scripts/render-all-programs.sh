#!/usr/bin/env bash
# Renders one note of every factory program to its own file: the 256 of the
# base bank and the 256 of each soundpack the installation holds (512 with
# the recorded sets).
# Usage: scripts/render-all-programs.sh [OUTPUT_FOLDER] [NOTE] [SECONDS]
# Expects a build in build/ (scripts/demo.sh makes one); writes
# OUTPUT_FOLDER/NNN_Program_Name.wav (default folder: renders). Set
# IVOREL_BUILD_DIR to use another build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-renders}"
note="${2:-60}"
seconds="${3:-2}"
bin="${IVOREL_BUILD_DIR:-$root/build}/bin"
render="$bin/ivorel-render"
if [ ! -x "$render" ] || [ ! -f "$bin/Ivorel.so" ] || [ ! -f "$bin/IvorelSoundpack0.bnk" ]; then
  echo "render-all-programs: build first (scripts/demo.sh, or cmake --build build --target ivorel_installation)" >&2
  exit 1
fi
# Block b (programs 256 b .. 256 b + 255) has content when its bank file is
# installed: IvorelSoundpack0.bnk for the base bank, 1 to 3 for the soundpacks.
has_content() { [ -f "$bin/IvorelSoundpack$(($1 / 256)).bnk" ]; }
mkdir -p "$out"
jobs_max="${JOBS:-$(nproc)}"  # renders at once
failures="$(mktemp -d)"
trap 'rm -rf "$failures"' EXIT
count=0
while IFS=$'\t' read -r number name; do
  has_content "$number" || continue
  safe="$(printf '%s' "$name" | tr -c 'A-Za-z0-9_-' '_')"
  file="$out/$(printf '%03d' "$number")_$safe.wav"
  { "$render" --quiet --install "$bin" --program "$number" --note "$note" --length "$seconds" "$file" ||
      touch "$failures/$number"; } &
  count=$((count + 1))
  if [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; then wait -n || true; fi
done < <("$render" --install "$bin" --list-programs)
wait
failed="$(ls "$failures" | wc -l)"
if [ "$failed" -gt 0 ]; then
  echo "rendered $((count - failed)) of $count programs into $out; failed: $(ls "$failures" | sort -n | tr '\n' ' ')" >&2
  exit 1
fi
echo "rendered $count programs into $out"
