#!/usr/bin/env bash
# Wall-clock time of importing presets of the General MIDI SoundFont into a
# scratch installation: prints the minimum and median of several runs each.
# usage: import-speed.sh [BUILD_DIR] [RUNS] [PRESET...]   (defaults: build 5 0:0 0:48 0:19 128:0)
set -euo pipefail
build=${1:-build}; runs=${2:-5}; shift $(( $# > 2 ? 2 : $# )) || true
presets=("$@"); [ ${#presets[@]} -gt 0 ] || presets=(0:0 0:48 0:19 128:0)
sf2=${IVOREL_GM_SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
tool="$build/bin/ivorel-import"
[ -x "$tool" ] && [ -f "$sf2" ] || { echo "needs $tool and $sf2" >&2; exit 1; }
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
for p in "${presets[@]}"; do
  times=()
  for ((i = 0; i < runs; ++i)); do
    rm -rf "$scratch"/* && touch "$scratch/sf.txt"
    t0=$(date +%s.%N)
    "$tool" --install "$scratch" --name "Speed" --preset "$p" "$sf2" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
  done
  mb=$(du -sm "$scratch" | cut -f1)
  printf '%s\n' "${times[@]}" | sort -n | awk -v p="$p" -v mb="$mb" \
    '{t[NR]=$1} END {printf "preset %-6s %d runs: min %.3f s, median %.3f s (%d MB written)\n", p, NR, t[1], (NR%2 ? t[(NR+1)/2] : (t[NR/2]+t[NR/2+1])/2), mb}'
done
