#!/usr/bin/env bash
# Imports every preset of the General MIDI SoundFont, one set each, into
# scratch installations (a new one after every 120 sets), one import after
# another, and prints the wall-clock time and the size written against the
# SoundFont's own: min and median of several runs.
# usage: import-all.sh [BUILD_DIR] [RUNS]   (defaults: build 3)
set -euo pipefail
build=${1:-build}; runs=${2:-3}
sf2=${IVOREL_GM_SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
tool="$build/bin/ivorel-import"
[ -x "$tool" ] && [ -f "$sf2" ] || { echo "needs $tool and $sf2" >&2; exit 1; }
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
mapfile -t presets < <("$tool" --list "$sf2" | awk '{print $1}')
times=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "${scratch:?}"/*
  t0=$(date +%s.%N)
  for ((i = 0; i < ${#presets[@]}; ++i)); do
    dir="$scratch/install$((i / 120))"
    [ -d "$dir" ] || { mkdir -p "$dir"; : >"$dir/sf.txt"; }
    "$tool" --install "$dir" --name "Preset $i" --preset "${presets[$i]}" "$sf2" >/dev/null 2>&1 ||
      echo "preset ${presets[$i]} failed" >&2
  done
  t1=$(date +%s.%N)
  times+=("$(echo "$t1 - $t0" | bc)")
done
written=$(du -sb "$scratch" | cut -f1)
source=$(stat -c %s "$sf2")
printf '%s\n' "${times[@]}" | sort -n | awk -v n="${#presets[@]}" -v w="$written" -v s="$source" \
  '{t[NR]=$1} END {printf "%d presets, %d runs: min %.2f s, median %.2f s; %.0f MB written for a %.0f MB SoundFont (%.2fx)\n",
   n, NR, t[1], (NR%2 ? t[(NR+1)/2] : (t[NR/2]+t[NR/2+1])/2), w/1e6, s/1e6, w/s}'
