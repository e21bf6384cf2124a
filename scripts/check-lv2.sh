#!/usr/bin/env bash
# Checks the LV2 bundle of a build as LV2 hosts see it, and prints one line
# per check and PASS or FAIL at the end:
#  1. lv2_validate finds no error in the bundle's Turtle;
#  2. lv2info shows an instrument with the MIDI atom input, two audio
#     outputs and the 34 parameter ports;
#  3. jalv on a private dummy JACK server plays MIDI note 69 at 440 Hz, and
#     after a MIDI program change the same note sounds different;
#  4. jalv.gtk3 on a virtual display opens the 532 x 544 panel in its window
#     (screenshot lv2-panel.png in the work folder).
#
#   scripts/check-lv2.sh [BUILD_DIR]        (default: build)
#
# The work folder is removed after a pass unless IVOREL_KEEP=1.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" 2>/dev/null && pwd)" || { echo "FAIL: build folder ${1:-$root/build} not found"; exit 1; }
bundle="$build/lib/lv2/Ivorel.lv2"
probe="$build/bin/jack_probe"
uri="urn:kalvo:ivorel"
for f in "$bundle/manifest.ttl" "$bundle/Ivorel.ttl" "$bundle/Ivorel.so" "$probe"; do
  [ -e "$f" ] || { echo "FAIL: $f not found (build the ivorel_lv2_bundle and jack_probe targets)"; exit 1; }
done
# The build's bundle first, then the system's (lv2core.lv2 names the plug-in classes).
export LV2_PATH="$build/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2"
work="$(mktemp -d /tmp/ivorel-lv2-check.XXXXXX)"
failed=0
pids=()
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; failed=1; }
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  if [ "$failed" = 0 ] && [ "${IVOREL_KEEP:-0}" != 1 ]; then rm -rf "$work"; else echo "work folder: $work"; fi
}
trap cleanup EXIT

# --- 1. the Turtle -----------------------------------------------------------
lv2_validate "$bundle"/*.ttl >"$work/validate.txt" 2>&1
if grep -q '^error' "$work/validate.txt" || ! grep -q 'Found 0 errors' "$work/validate.txt"; then
  bad "lv2_validate: $(grep -m3 '^error' "$work/validate.txt" | tr '\n' ' ')"
else
  ok "lv2_validate: $(grep 'Found' "$work/validate.txt")"
fi

# --- 2. what a host reads ------------------------------------------------------
lv2info "$uri" >"$work/lv2info.txt" 2>&1
info="$work/lv2info.txt"
grep -q 'Class: *Instrument' "$info" && ok "lv2info: an instrument" || bad "lv2info: not listed as an instrument"
midi_in=$(awk '/Port 0:/,/^$/' "$info")
serdi "$bundle/Ivorel.ttl" >"$work/Ivorel.nt" 2>/dev/null
if grep -q 'InputPort' <<<"$midi_in" && grep -q 'AtomPort' <<<"$midi_in" && grep -q 'midi_in' <<<"$midi_in" &&
   grep -q 'atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>' "$work/Ivorel.nt"; then
  ok "lv2info: MIDI atom input midi_in"
else
  bad "lv2info: no MIDI atom input"
fi
audio=$(grep -c 'lv2core#AudioPort' "$info")
[ "$audio" = 2 ] && ok "lv2info: two audio outputs" || bad "lv2info: $audio audio ports"
controls=$(grep -c 'lv2core#ControlPort' "$info")
if [ "$controls" = 34 ] && grep -q 'Symbol: *Cutoff' "$info" && grep -q 'Symbol: *Multisample' "$info"; then
  ok "lv2info: 34 parameter ports (Multisample .. Vol)"
else
  bad "lv2info: $controls control ports"
fi
presets=$(awk '/Presets:/,/Port 0:/' "$info" | grep -cE '^\s*[0-9]{3,4} ')
[ "$presets" -ge 256 ] && ok "lv2info: $presets factory presets" || bad "lv2info: $presets presets"

# --- 3. jalv on a dummy JACK server --------------------------------------------
# Strongest frequency between 300 and 600 Hz (0.5 Hz steps) of the left
# channel of WAV from START for LENGTH seconds.
peak_hz() {
  sox -V1 "$1" -t f32 -c 1 - remix 1 trim "$2" "$3" | python3 -c '
import math, struct, sys
d = sys.stdin.buffer.read(); x = struct.unpack("<%df" % (len(d) // 4), d)
best = (0.0, 0.0)
for k in range(600, 1201):
    w = 2 * math.pi * (k / 2) / float(sys.argv[1]); c = 2 * math.cos(w); s1 = s2 = 0.0
    for v in x:
        s0 = v + c * s1 - s2; s2 = s1; s1 = s0
    p = s1 * s1 + s2 * s2 - c * s1 * s2
    if p > best[0]: best = (p, k / 2)
print(best[1])' 48000
}
server="ivorel-lv2-check-$$"
export JACK_DEFAULT_SERVER="$server"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
if ! "$probe" --wait system:playback_1 20; then
  bad "jackd: the dummy server did not start ($(tail -n 2 "$work/jackd.log" | tr '\n' ' '))"
else
  # jalv reads commands from its input: a pipe kept open until the end.
  mkfifo "$work/jalv.in" "$work/jalv-gtk.in"
  jalv -n ivorel_check -x "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
  jalv_pid=$!
  exec {jalv_in}>"$work/jalv.in"
  pids+=($jalv_pid)
  if ! "$probe" --wait ivorel_check:out_1 20; then
    bad "jalv: the plug-in's ports did not appear ($(tail -n 3 "$work/jalv.log" | tr '\n' ' '))"
  else
    sleep 1  # the first sample set loads on the worker
    "$probe" ivorel_check 1.5 "$work/a440.wav" 69 >/dev/null 2>&1 || bad "jack_probe: no recording of note 69"
    "$probe" --program 16 ivorel_check 1.5 "$work/program16.wav" 69 >/dev/null 2>&1 || bad "jack_probe: no recording after the program change"
    if [ -s "$work/a440.wav" ]; then
      hz=$(peak_hz "$work/a440.wav" 0.3 0.25)
      if python3 -c "import sys; sys.exit(0 if abs($hz - 440) <= 1.5 else 1)"; then
        ok "jalv: note 69 sounds at $hz Hz"
      else
        bad "jalv: note 69 sounds at $hz Hz, not 440"
      fi
    fi
    if [ -s "$work/program16.wav" ]; then
      a=$(sox -V1 "$work/a440.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
      d=$(sox -V1 -m -v 1 "$work/a440.wav" -v -1 "$work/program16.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
      if python3 -c "import sys; sys.exit(0 if $a > 0.001 and $d > 0.25 * $a else 1)"; then
        ok "jalv: program change 16 changes the sound (difference RMS $d against $a)"
      else
        bad "jalv: program change 16 leaves the sound as it was (difference RMS $d against $a)"
      fi
    fi
  fi
  kill "$jalv_pid" 2>/dev/null
  exec {jalv_in}>&-

  # --- 4. the panel in jalv.gtk3 on a virtual display ----------------------------
  exec {xfd}< <(Xvfb -displayfd 1 -screen 0 800x700x24 -nolisten tcp 2>"$work/xvfb.log" & echo "$!")
  read -r xvfb_pid <&"$xfd"
  pids+=("$xvfb_pid")
  display=""
  read -r -t 30 display <&"$xfd"
  if [ -z "$display" ]; then
    bad "Xvfb did not start"
  else
    DISPLAY=":$display" jalv.gtk3 -n ivorel_panel -x "$uri" <"$work/jalv-gtk.in" >"$work/jalv-gtk.log" 2>&1 &
    gtk_pid=$!
    exec {gtk_in}>"$work/jalv-gtk.in"
    pids+=($gtk_pid)
    found=""
    for _ in $(seq 60); do
      sleep 0.25
      found=$(DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -E ' 532x544\+' | head -n 1)
      [ -n "$found" ] && break
    done
    if [ -n "$found" ]; then
      sleep 1
      DISPLAY=":$display" import -window root "$work/lv2-panel.png" 2>/dev/null
      ok "jalv.gtk3: the panel opens in the host's window ($(echo "$found" | awk '{print $1}'), 532x544)"
    else
      bad "jalv.gtk3: no 532x544 panel ($(tail -n 3 "$work/jalv-gtk.log" | tr '\n' ' '))"
    fi
  fi
fi

[ "$failed" = 0 ] && echo "PASS: LV2 bundle checks" || echo "FAIL: LV2 bundle checks"
exit "$failed"
