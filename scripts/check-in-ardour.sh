#!/usr/bin/env bash
# Loads and plays Ivorel in Ardour (Debian's package), without an audio
# device, and prints one PASS or FAIL line at the end.
#
#   scripts/check-in-ardour.sh [PLUGIN_FOLDER]
#   scripts/check-in-ardour.sh --lv2 [BUILD_DIR]
#
# PLUGIN_FOLDER holds Ivorel.so and its data (default: build/bin). With --lv2
# the same session runs with the LV2 bundle of BUILD_DIR (default: build)
# instead: no VST scanner; the bundle's controls, presets and state. A Lua
# step that dies by a signal (Ardour 7.3's headless tool crashes at random in
# its XML code) is run again, up to three times, and says so. The check
#  1. installs Ardour and sox if they are missing,
#  2. runs Ardour's VST scanner on Ivorel.so and reads how it classifies it,
#  3. in Ardour's headless Lua session (check-in-ardour.lua): finds Ivorel
#     as a Linux VST, makes a session on the dummy backend with a MIDI track
#     whose instrument is Ivorel, records a phrase of seven notes onto it
#     (played by ardour-check-notes.lua from a second track), exports it,
#     exports again after changing the filter cutoff from the host, saves,
#  4. reopens the session in a new process and exports it once more, then
#     once more after choosing factory program 5 from Ardour's preset list
#     (LV2: and once more after a MIDI program change sent to the plug-in),
#  5. measures the exported WAV files with sox.
# Everything Ardour writes (configuration, plug-in cache, session, WAVs) goes
# to a temporary folder, removed after a pass unless IVOREL_KEEP=1.
# This is a manual check; it is not part of the CI run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
format=vst
if [ "${1:-}" = --lv2 ]; then
  format=lv2
  shift
  build="$(cd "${1:-$root/build}" 2>/dev/null && pwd)" || { echo "FAIL: build folder ${1:-$root/build} not found"; exit 1; }
  plugdir="$build/lib/lv2/Ivorel.lv2"
else
  plugdir="$(cd "${1:-$root/build/bin}" 2>/dev/null && pwd)" || { echo "FAIL: plug-in folder ${1:-$root/build/bin} not found"; exit 1; }
fi
plugin="$plugdir/Ivorel.so"
[ -f "$plugin" ] || { echo "FAIL: $plugin not found (build the Ivorel or ivorel_lv2_bundle target first)"; exit 1; }

find_lua() { ls /usr/bin/ardour*-lua 2>/dev/null | sort -V | tail -n 1; }
if [ -z "$(find_lua)" ] || ! command -v sox >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ardour sox >/dev/null
fi
lua="$(find_lua)"
[ -n "$lua" ] || { echo "FAIL: no ardour Lua interpreter after installing ardour"; exit 1; }
major="$(basename "$lua" | sed 's/^ardour\([0-9]*\)-lua$/\1/')"
libdir="/usr/lib/ardour$major"
scanner="$libdir/ardour-vst-scanner"
echo "Ardour: $(dpkg-query -W -f='${Version}' ardour 2>/dev/null || echo unknown), $lua"

work="$(mktemp -d /tmp/ivorel-ardour.XXXXXX)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour$major/scripts" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cp "$root/scripts/ardour-check-notes.lua" "$XDG_CONFIG_HOME/ardour$major/scripts/"
# Export preset: Ardour's own 32-bit float WAV format at the session rate,
# without dither or normalising, so that two exports can be compared exactly.
mkdir -p "$XDG_CONFIG_HOME/ardour$major/export"
cat >"$XDG_CONFIG_HOME/ardour$major/export/ivorel-check.preset" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6f1f3c2e-8d4b-4c1a-9e57-2b7f5a9c1d03" name="Ivorel check: float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET
export IVOREL_CHECK_DIR="$work" IVOREL_CHECK_FORMAT="$format"
if [ "$format" = lv2 ]; then
  export LV2_PATH="$(dirname "$plugdir"):/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2" LXVST_PATH="$work/none"
else
  export LXVST_PATH="$plugdir"
fi

failures=()
fail() { failures+=("$1"); echo "  failed: $1"; }
# Ardour 7.3's headless tools crash at random in their own XML and export
# code, with any plug-in: a stage that dies by a signal runs again, up to
# three more times, and the last line says which stages were run again.
retries=()
max_retries=3
# died_by_signal STATUS: the status of a program (run through timeout) killed
# by a signal; 124 is timeout's own, for a stage that hung.
died_by_signal() { [ "$1" -gt 128 ] && [ "$1" -ne 124 ]; }
retried() {  # retried STAGE STATUS
  retries+=("$1 after signal $(($2 - 128))")
  echo "  $1 died by signal $(($2 - 128)); running it again"
}
finish() {
  local again=""
  if [ ${#retries[@]} -gt 0 ]; then
    again="$(printf '%s, ' "${retries[@]}")"
    again="; run again: ${again%, }"
  fi
  if [ ${#failures[@]} -eq 0 ]; then
    [ "${IVOREL_KEEP:-0}" = 1 ] && echo "kept: $work" || rm -rf "$work"
    echo "PASS: Ivorel ($format) loads and plays in Ardour $major ($summary$again)"
    exit 0
  fi
  echo "FAIL: $(IFS=';'; echo "${failures[*]}") (files kept in $work$again)"
  exit 1
}
summary=""

echo "== Ardour's VST scanner on $plugin"
if [ "$format" = lv2 ]; then
  echo "  (LV2: no scanner; Ardour reads the bundle's Turtle)"
elif [ -x "$scanner" ]; then
  # The Lua session only reads the scanner's cache, and takes a cache entry
  # written in the same second as the plug-in file as stale: after a fresh
  # build, wait for the next second.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ "$(date +%s)" -gt "$(stat -c %Y "$plugin")" ] && break
    sleep 0.2
  done
  for attempt in $(seq 0 "$max_retries"); do
    rc=0
    scan="$(LD_LIBRARY_PATH="$libdir" timeout 60 "$scanner" -v -f "$plugin" 2>&1)" || rc=$?
    died_by_signal "$rc" && [ "$attempt" -lt "$max_retries" ] || break
    retried scanner "$rc"
  done
  [ "$rc" -eq 0 ] || fail "scanner exited with an error (status $rc)"
  echo "$scan" | sed 's/^/  /'
  info="$(echo "$scan" | grep '<VST2Info' || true)"
  for want in 'name="Ivorel"' 'creator="Kalvo"' 'category="Instrument"' 'n_inputs="0"' 'n_outputs="2"' \
              'n_midi_inputs="1"' 'is_instrument="1"' 'can_process_replace="1"'; do
    case "$info" in *"$want"*) ;; *) fail "scanner did not report $want" ;; esac
  done
else
  fail "no scanner at $scanner"
fi

# What a step leaves behind, removed before it runs again.
step_outputs() {
  case "$1" in
    make) echo "$work/session $work/default.wav $work/edited.wav" ;;
    reopen) echo "$work/reloaded.wav $work/program.wav $work/midiprogram.wav" ;;
  esac
}
run_step() {
  local log="$work/$1.log" rc attempt
  for attempt in $(seq 0 "$max_retries"); do
    echo "== Ardour Lua session, step $1"
    rc=0
    IVOREL_CHECK_STEP="$1" timeout 300 "$lua" "$root/scripts/check-in-ardour.lua" >"$log" 2>&1 || rc=$?
    grep -E '^(INFO|CHECK|Error)' "$log" | sed 's/^/  /' || true
    grep -q '^LUA-DONE' "$log" && return 0
    died_by_signal "$rc" && [ "$attempt" -lt "$max_retries" ] || break
    retried "step $1" "$rc"
    cp "$log" "$log.$attempt"
    # shellcheck disable=SC2046
    rm -rf $(step_outputs "$1")
  done
  fail "Lua step $1 did not finish (exit $rc, log $log)"
}
run_step make
[ ${#failures[@]} -eq 0 ] && run_step reopen

# One figure of "sox stat": stat_of LINE FILE [EFFECT...], or with -m A B the
# figure of the difference A - B.
stat_of() {
  local what="$1"; shift
  local out
  if [ "$1" = -m ]; then
    out="$(sox -V1 -m -v 1 "$2" -v -1 "$3" -n stat 2>&1 || true)"
  else
    local f="$1"; shift
    out="$(sox -V1 "$f" -n "$@" stat 2>&1 || true)"
  fi
  echo "$out" | awk -v w="$what" -F: '$1 ~ "^"w" *$" { gsub(/ /, "", $2); v = $2 } END { print (v == "" ? "nan" : v) }'
}
# a > b for decimal figures; false when either is not a number.
gt() { awk -v a="$1" -v b="$2" 'BEGIN { if (a !~ /^-?[0-9.]+$/ || b !~ /^-?[0-9.]+$/) exit 1; exit !(a + 0 > b + 0) }'; }

echo "== Exported audio"
names="default edited reloaded program"
[ "$format" = lv2 ] && names="$names midiprogram"
for name in $names; do
  f="$work/$name.wav"
  if [ ! -s "$f" ]; then
    fail "$name.wav missing"
    continue
  fi
  echo "  $name.wav: $(soxi -V1 -c "$f") channels, $(soxi -V1 -r "$f") Hz, $(soxi -V1 -D "$f") s, $(soxi -V1 -e "$f")"
  sox -V1 "$f" -n stat 2>&1 | sed 's/^/    /'
  rms="$(stat_of 'RMS +amplitude' "$f")"
  peak="$(stat_of 'Maximum amplitude' "$f")"
  low="$(stat_of 'Minimum amplitude' "$f")"
  left="$(stat_of 'RMS +amplitude' "$f" remix 1)"
  right="$(stat_of 'RMS +amplitude' "$f" remix 2)"
  before="$(stat_of 'RMS +amplitude' "$f" trim 0 0.2)"
  chord="$(stat_of 'RMS +amplitude' "$f" trim 0.3 1.4)"
  tune="$(stat_of 'RMS +amplitude' "$f" trim 2.0 2.3)"
  echo "    RMS left $left, right $right; before the first note $before, chord $chord, melody $tune"
  gt "$left" 0.005 && gt "$right" 0.005 || fail "$name.wav: a channel is silent"
  gt 0.001 "$before" || fail "$name.wav: sound before the first note"
  gt "$chord" 0.01 && gt "$tune" 0.01 || fail "$name.wav: a note passage is silent"
  gt 0.999 "$peak" && gt "$low" -0.999 || fail "$name.wav: clipped"
  [ "$name" = default ] && summary="default.wav RMS $rms, peak $peak"
done
if [ -s "$work/default.wav" ] && [ -s "$work/edited.wav" ]; then
  d="$(stat_of 'RMS +amplitude' -m "$work/default.wav" "$work/edited.wav")"
  echo "  default - edited: RMS $d (the cutoff change from the host must be heard)"
  gt "$d" 0.001 || fail "cutoff change from the host had no effect"
  summary="$summary; cutoff change RMS difference $d"
fi
if [ -s "$work/edited.wav" ] && [ -s "$work/reloaded.wav" ]; then
  d="$(stat_of 'Maximum amplitude' -m "$work/edited.wav" "$work/reloaded.wav")"
  echo "  edited - reloaded: peak $d (the reopened session must sound the same)"
  gt 0.001 "$d" || fail "reopened session sounds different (peak difference $d)"
  sox -V1 "$work/edited.wav" -t f32 "$work/edited.f32"
  sox -V1 "$work/reloaded.wav" -t f32 "$work/reloaded.f32"
  if cmp -s "$work/edited.f32" "$work/reloaded.f32"; then same="sample for sample the same"; else same="not the same samples"; fi
  echo "  edited and reloaded are $same"
  summary="$summary; reopened session $same (peak difference $d)"
fi
if [ -s "$work/reloaded.wav" ] && [ -s "$work/program.wav" ]; then
  d="$(stat_of 'RMS +amplitude' -m "$work/reloaded.wav" "$work/program.wav")"
  echo "  reloaded - program: RMS $d (the factory program chosen in Ardour must be heard)"
  gt "$d" 0.001 || fail "program change from Ardour had no effect"
  summary="$summary; program change RMS difference $d"
fi
if [ "$format" = lv2 ] && [ -s "$work/program.wav" ] && [ -s "$work/midiprogram.wav" ]; then
  d="$(stat_of 'RMS +amplitude' -m "$work/program.wav" "$work/midiprogram.wav")"
  echo "  program - midiprogram: RMS $d (the MIDI program change must be heard in the export, no UI open)"
  gt "$d" 0.001 || fail "MIDI program change had no effect on the export"
  summary="$summary; MIDI program change RMS difference $d"
fi
finish
