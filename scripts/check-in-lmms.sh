#!/usr/bin/env bash
# Plays the Windows plug-in (Ivorel.dll) in a third-party Windows VST 2 host:
# LMMS (Debian's i386 package), whose VeSTige instrument runs Windows DLLs
# through wine (lmms-vst-server). Prints PASS or FAIL lines and a last
# summary line.
#
#   scripts/check-in-lmms.sh [WINDOWS_BUILD_FOLDER]
#
# WINDOWS_BUILD_FOLDER holds Ivorel.dll and fs.dll (default build-win32/bin,
# cross-built first if missing); the factory content and the Linux reference
# come from the native build in CONTENT_BUILD_DIR (default build). The check
#  1. installs lmms:i386 and lmms-vst-server:i386 (and wine32) if missing,
#  2. makes an installation folder with the DLL beside the factory content,
#  3. writes a project with one VeSTige track loading Ivorel.dll that plays
#     A4 (MIDI note 69) for a second from bar 2, and A3 (57) from bar 3 (LMMS
#     renders from the moment the plug-in is loaded, while the first sample
#     set is still being loaded: a note at time 0 may fall silent),
#  4. renders it headless (lmms render, under Xvfb, fresh wine prefix),
#  5. measures pitch and level of both notes with sox and compares the level
#     with the Linux plug-in rendering the same note at the velocity LMMS
#     sends for a note volume of 100 (63).
# Everything goes to a temporary folder, removed after a pass unless
# IVOREL_KEEP=1. This is a manual check; it is not part of the CI run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
winbin="${1:-$root/build-win32/bin}"
content_build="${CONTENT_BUILD_DIR:-$root/build}"
failed=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failed=1; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed lmms:i386 || ! installed lmms-vst-server:i386 || ! installed wine32:i386; then
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    lmms:i386 lmms-vst-server:i386 wine32:i386 wine sox xvfb >/dev/null
fi
installed lmms:i386 && pass "LMMS $(dpkg-query -W -f='${Version}' lmms:i386) with its VST server" ||
  { fail "LMMS (i386) is not installed"; exit 1; }

if [ ! -f "$winbin/Ivorel.dll" ]; then
  echo "== cross-building Ivorel.dll"
  BUILD_DIR="$(dirname "$winbin")" CONTENT_BUILD_DIR="$content_build" bash "$root/scripts/check-windows.sh" >/dev/null || true
fi
[ -f "$winbin/Ivorel.dll" ] || { fail "no $winbin/Ivorel.dll"; exit 1; }
if [ ! -f "$content_build/bin/IvorelSoundpack0.bnk" ] || [ ! -x "$content_build/bin/ivorel-render" ]; then
  cmake -S "$root" -B "$content_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$content_build" -j"$(nproc)" --target Ivorel ivorel-render factory_content >/dev/null
fi

work="$(mktemp -d /tmp/ivorel-lmms.XXXXXX)"
xvfb_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ "${IVOREL_KEEP:-0}" = 1 ] || [ "$failed" -ne 0 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

plug="$work/VST Plugins/Ivorel"
mkdir -p "$plug" "$work/home"
cp "$winbin/Ivorel.dll" "$winbin/fs.dll" "$plug/"
cp -r "$content_build"/bin/sf.txt "$content_build"/bin/*.SF.txt "$content_build"/bin/samples \
  "$content_build"/bin/IvorelSoundpack0.bnk "$plug/"

# 120 beats per minute, 192 ticks to a 4/4 bar: 96 ticks are one second.
cat >"$work/project.mmp" <<MMP
<?xml version="1.0"?>
<!DOCTYPE lmms-project>
<lmms-project version="1.0" creator="LMMS" creatorversion="1.2.2" type="song">
  <head timesig_numerator="4" mastervol="100" timesig_denominator="4" bpm="120" masterpitch="0"/>
  <song>
    <trackcontainer type="song">
      <track type="0" muted="0" solo="0" name="Ivorel">
        <instrumenttrack vol="100" pan="0" fxch="0" pitch="0" basenote="57" usemasterpitch="1" pitchrange="1">
          <instrument name="vestige">
            <vestige plugin="$plug/Ivorel.dll"/>
          </instrument>
          <eldata fres="0.5" ftype="0" fcut="14000" fwet="0"/>
        </instrumenttrack>
        <pattern steps="48" muted="0" type="1" name="Ivorel" pos="0" len="576">
          <note pan="0" key="69" vol="100" pos="192" len="96"/>
          <note pan="0" key="57" vol="100" pos="384" len="96"/>
        </pattern>
      </track>
    </trackcontainer>
  </song>
</lmms-project>
MMP

exec {xfd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "$!")
read -r xvfb_pid <&"$xfd"
read -r -t 30 display <&"$xfd" || { fail "Xvfb did not start"; exit 1; }
export HOME="$work/home" DISPLAY=":$display" WINEARCH=win32 WINEPREFIX="$work/prefix" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true

rc=0
(cd "$work" && timeout 600 lmms --allowroot render project.mmp -o out.wav) >"$work/lmms.log" 2>&1 || rc=$?
if [ "$rc" -eq 0 ] && [ -s "$work/out.wav" ]; then
  pass "LMMS rendered the project ($(sox --i -D "$work/out.wav") s)"
else
  fail "LMMS render (exit status $rc), see $work/lmms.log"
  exit 1
fi
grep -q "unique ID" "$work/lmms.log" && pass "VeSTige loaded Ivorel.dll ($(grep -m1 'unique ID' "$work/lmms.log"))" ||
  fail "VeSTige did not report the plug-in"

# Strongest spectral line between 60 Hz and 3 kHz, and the RMS level in dBFS,
# of the part from START lasting LENGTH seconds (left channel).
pitch() { sox "$1" -n trim "$2" "$3" remix 1 stat -freq 2>&1 |
  awk 'NF == 2 && $1 + 0 > 60 && $1 + 0 < 3000 { if ($2 > m) { m = $2; f = $1 } } END { printf "%.1f", f }'; }
rms_db() { sox "$1" -n trim "$2" "$3" remix 1 stat 2>&1 |
  awk '/RMS +amplitude/ { if ($3 > 0) printf "%.1f", 20 * log($3) / log(10); else print -200 }'; }
near() { awk -v a="$1" -v b="$2" -v tol="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= tol) }'; }

out="$work/out.wav"
render="$content_build/bin/ivorel-render"
for item in "69 2.1 440" "57 4.1 220"; do
  set -- $item
  note=$1 start=$2 hz=$3
  "$render" --plugin "$content_build/bin/Ivorel.so" --install "$content_build/bin" --program 0 --note "$note" \
    --velocity 63 --length 1 "$work/ref$note.wav" >/dev/null 2>&1
  f="$(pitch "$out" "$start" 0.5)"
  f_ref="$(pitch "$work/ref$note.wav" 0.1 0.5)"
  # Bins of the analysis are 10.8 Hz wide at 44.1 kHz: the same bin as the
  # Linux plug-in's, and the bin nearest the note's frequency.
  if [ "$f" = "$f_ref" ] && near "$f" "$hz" 5.4; then
    pass "note $note sounds at $f Hz (expected $hz, Linux plug-in $f_ref Hz)"
  else
    fail "note $note sounds at $f Hz, expected $hz (Linux plug-in $f_ref Hz)"
  fi
  level="$(rms_db "$out" "$start" 0.5)"
  ref="$(rms_db "$work/ref$note.wav" 0.1 0.5)"
  near "$level" "$ref" 1.5 && pass "note $note level $level dBFS (Linux plug-in: $ref dBFS)" ||
    fail "note $note level $level dBFS, Linux plug-in $ref dBFS"
done
length="$(sox --i -D "$out")"
tail_db="$(rms_db "$out" "$(awk -v l="$length" 'BEGIN { print l - 0.4 }')" 0.4)"
awk -v t="$tail_db" 'BEGIN { exit !(t < -60) }' && pass "silent after the notes ($tail_db dBFS)" ||
  fail "not silent after the notes ($tail_db dBFS)"

[ "$failed" -eq 0 ] && echo "PASS LMMS check" || { echo "FAIL LMMS check"; exit 1; }
