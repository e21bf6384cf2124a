#!/usr/bin/env bash
# Renders one note of every factory program (groups G1 to G4) to its own file.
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
  echo "render-all-programs: build first (scripts/demo.sh, or cmake --build build --target Ivorel ivorel-render factory_content)" >&2
  exit 1
fi
mkdir -p "$out"
jobs_max="$(nproc)"
count=0
while IFS=$'\t' read -r number name; do
  [ "$number" -ge 256 ] && break
  safe="$(printf '%s' "$name" | tr -c 'A-Za-z0-9_-' '_')"
  file="$out/$(printf '%03d' "$number")_$safe.wav"
  "$render" --quiet --install "$bin" --program "$number" --note "$note" --length "$seconds" "$file" &
  count=$((count + 1))
  if [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; then wait -n; fi
done < <("$render" --install "$bin" --list-programs)
wait
echo "rendered $count programs into $out"
