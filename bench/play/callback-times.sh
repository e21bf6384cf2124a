#!/usr/bin/env bash
# Audio-callback times of ivorel-play with 64 sounding voices at 48 kHz and
# 128-frame periods, on a private dummy JACK server: RUNS runs of SECONDS
# each (default 3 x 60 s), then the minimum and median of the runs' worst and
# median times. Needs a build with ivorel-play and jack_probe (IVOREL_BUILD_DIR,
# default build/).
#   bash bench/play/callback-times.sh [SECONDS] [RUNS] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${IVOREL_BUILD_DIR:-build}/bin")
seconds=${1:-60}
runs=${2:-3}
program=${3:-53}   # "Sine Organ": sustains while held
tmp=$(mktemp -d)
jackd_pid=""
cleanup() {
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# The build's installation folder with a voice limit of 64.
mkdir "$tmp/install"
for f in "$bin"/*; do ln -s "$f" "$tmp/install/"; done
rm -f "$tmp/install/MaxVoices.txt" "$tmp/install/cm.inf"
echo 64 > "$tmp/install/MaxVoices.txt"

export HOME=$tmp JACK_DEFAULT_SERVER=ivorel-bench-$$ JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 128 >"$tmp/jackd.log" 2>&1 &
jackd_pid=$!
sleep 2

notes=$(seq 30 93)   # 64 held notes
: >"$tmp/results"
for r in $(seq "$runs"); do
  "$bin/ivorel-play" --no-editor --timing --install "$tmp/install" --state "$tmp/state" \
    --program "$program" --seconds $((seconds + 4)) >"$tmp/play.out" 2>"$tmp/play.err" &
  play_pid=$!
  sleep 2
  heard=$("$bin/jack_probe" ivorel-play "$seconds" - $notes)
  wait "$play_pid"
  line=$(grep '^timing' "$tmp/play.out")
  echo "run $r: ${line#timing (from the first MIDI event on): } (${heard#recorded })"
  echo "$line" | sed -E 's/.*median ([0-9]+) us.*worst ([0-9]+) us.*/\1 \2/' >>"$tmp/results"
done
sort -n -k2 "$tmp/results" | awk '{w[NR]=$2} END {printf "worst callback time per period over %d runs: min %d us, median %d us (period %.0f us)\n", NR, w[1], w[int((NR+1)/2)], 128e6/48000}'
sort -n -k1 "$tmp/results" | awk '{m[NR]=$1} END {printf "median callback time per period: min %d us, median %d us\n", m[1], m[int((NR+1)/2)]}'
