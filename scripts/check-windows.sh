#!/usr/bin/env bash
# The Windows checks, run under wine (part of scripts/test.sh), for the 32-bit
# and the 64-bit build:
#
#   bash scripts/check-windows.sh              both widths, concurrently
#   bash scripts/check-windows.sh --width 32   one width (32 or 64)
#
# Each width cross-builds its plug-in (Ivorel.dll), the file selector (fs.dll
# and its headless test build), three small Windows hosts and its zip, then
# runs each set-up with a fresh wine prefix of its own (win32 or win64):
#   beside       - the factory content beside the DLL, no registry value; also
#                  plays a note on each of the 256 base programs and note 69
#                  at 440 Hz
#   registry     - the content in another folder (a space in its name), named
#                  by InstallPath (written with "wine reg add", trailing "\")
#   hostset      - the same with a non-ASCII folder name, InstallPath written
#                  by the host itself
#   nodata       - the DLL alone: fallback program names, silent notes, no crash
#   fileselector - fs.dll's four entries, filters, LatestPath, cancel, and
#                  names typed into the real dialogs (fscheck, on a virtual
#                  display)
#   editor       - the editor in a host window on a virtual display (Xvfb):
#                  rectangle, artwork, knob drag, step button, reopen, 100
#                  open/close cycles with GDI counts, bad parents (wineditor);
#                  a screenshot of the display is compared with the panel the
#                  window drew and with the Linux panel
#   package      - the release zip unpacked into a folder with spaces and a
#                  non-ASCII name, register-install-path.cmd run, the plug-in
#                  loaded from there through InstallPath
#   voices       - the voice figure of the width (bench_voices.exe); with both
#                  widths these run one after the other once every other
#                  check has finished, so that neither figure is measured
#                  beside other work of this script
# With both widths the two builds must also render the same (the note of
# "beside" and the levels of its 256 programs compare equal), and both
# plug-ins in one win64 prefix find one installation folder through one
# InstallPath value (shared).
# Prints PASS/FAIL per set-up and exits non-zero if any failed.
#
# Environment: BUILD_DIR (cross build of a single width, default build-win32
# or build-win64), CONTENT_BUILD_DIR (Linux build that generates the factory
# content, default build), LINUX_PANEL (PNG of the Linux panel, default the
# X11 editor test's screenshot in CONTENT_BUILD_DIR), JOBS (build jobs per
# width, default the number of processors up to 8), KEEP=1 keeps the work
# folder.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
content_build="${CONTENT_BUILD_DIR:-$root/build}"
linux_panel="${LINUX_PANEL:-$content_build/tests/editor/artefacts/x11-open.png}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ "$jobs" -gt 8 ] && jobs=8

width=""
case "${1:-}" in
  "") ;;
  --width)
    width="${2:-}"
    [ "$width" = 32 ] || [ "$width" = 64 ] || { echo "usage: check-windows.sh [--width 32|64]" >&2; exit 2; }
    ;;
  *) echo "usage: check-windows.sh [--width 32|64]" >&2; exit 2 ;;
esac

if ! command -v wine >/dev/null || [ ! -x /usr/lib/wine/wine64 ] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  bash "$root/scripts/install-deps.sh"
fi

export WINEDEBUG=-all LANG=C.UTF-8
# A Unix path as wine's drive Z: sees it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

content_files() {
  [ "${IVOREL_CONTENT_READY:-0}" = 1 ] && return
  echo "== artwork, factory content and manual from the native build in $content_build"
  if [ ! -f "$content_build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$content_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$content_build" -j"$jobs" --target ivorel_host_files >/dev/null
}

# The factory installation, copied into folder $1.
copy_content() {
  mkdir -p "$1"
  cp -r "$content_build"/bin/sf.txt "$content_build"/bin/*.SF.txt "$content_build"/bin/samples \
    "$content_build"/bin/IvorelSoundpack0.bnk "$1"/
}

# ---- both widths -----------------------------------------------------------
if [ -z "$width" ]; then
  content_files
  work="$(mktemp -d /tmp/ivorel-wincheck.XXXXXX)"
  trap '[ "${KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"' EXIT
  echo "== the 32-bit and the 64-bit checks, concurrently (logs in $work)"
  start=$SECONDS
  declare -A pid rc
  for w in 32 64; do
    mkdir -p "$work/$w"
    IVOREL_CONTENT_READY=1 IVOREL_NO_VOICES=1 IVOREL_SOUND_DIR="$work/$w" BUILD_DIR="$root/build-win$w" \
      bash "$0" --width "$w" >"$work/check-$w.log" 2>&1 &
    pid[$w]=$!
  done
  for w in 32 64; do
    rc[$w]=0
    wait "${pid[$w]}" || rc[$w]=$?
    echo "== $w-bit checks ($((SECONDS - start)) s)"
    cat "$work/check-$w.log"
  done
  # One installation folder for both widths on a 64-bit system: InstallPath
  # written once (by the 64-bit reg), the 32-bit and the 64-bit plug-in in
  # one win64 prefix both find the data through it.
  echo "== shared: one InstallPath for both widths in a win64 prefix"
  shared="$work/shared data"
  shared_rc=0
  copy_content "$shared"
  WINEARCH=win64 WINEPREFIX="$work/prefix-shared" wineboot -i >/dev/null 2>&1 || true
  WINEARCH=win64 WINEPREFIX="$work/prefix-shared" wine reg add 'HKCU\Software\Kalvo\Ivorel' \
    /v InstallPath /t REG_SZ /d "$(winpath "$shared")\\" /f >/dev/null || shared_rc=1
  for w in 32 64; do
    mkdir -p "$work/shared-$w"
    if ! cp "$root/build-win$w"/bin/Ivorel.dll "$root/build-win$w"/bin/fs.dll "$root/build-win$w"/bin/wincheck.exe \
      "$work/shared-$w"/; then
      shared_rc=1
      continue
    fi
    (cd "$work/shared-$w" && WINEARCH=win64 WINEPREFIX="$work/prefix-shared" timeout 600 wine wincheck.exe \
      --data "$(winpath "$shared")") >"$work/shared-$w.log" 2>&1 || true
    if grep -q "^PASS: 0 failed" "$work/shared-$w.log" && ! grep -q "^FAIL" "$work/shared-$w.log"; then
      echo "PASS the $w-bit plug-in finds the shared folder through InstallPath"
    else
      grep "^FAIL" "$work/shared-$w.log" || true
      echo "FAIL the $w-bit plug-in in the shared win64 prefix"
      shared_rc=1
    fi
  done
  WINEPREFIX="$work/prefix-shared" wineserver -k 2>/dev/null || true
  # The voice figures, one width at a time on a machine this script leaves idle.
  for w in 32 64; do
    echo "== $w-bit voices"
    IVOREL_CONTENT_READY=1 IVOREL_ONLY_VOICES=1 BUILD_DIR="$root/build-win$w" \
      bash "$0" --width "$w" >"$work/voices-$w.log" 2>&1 || rc[$w]=1
    cat "$work/voices-$w.log"
  done
  echo "== the two widths render the same"
  same=0
  for f in note.f32 sweep.txt; do
    if [ -s "$work/32/$f" ] && cmp -s "$work/32/$f" "$work/64/$f"; then
      echo "PASS $f of the 32-bit and the 64-bit build are identical ($(wc -c <"$work/32/$f") bytes)"
    else
      echo "FAIL $f differs between the 32-bit and the 64-bit build (or is missing)"
      same=1
    fi
  done
  echo "== summary ($((SECONDS - start)) s)"
  for w in 32 64; do
    cat "$work/check-$w.log" "$work/voices-$w.log" | sed -n '/^== summary/,/windows check$/p' |
      sed -n "s/^\(PASS\|FAIL\) /\1 $w-bit /p" | grep -v " windows check$" || true
  done
  [ "$shared_rc" -eq 0 ] && echo "PASS shared" || echo "FAIL shared"
  [ "$same" -eq 0 ] && echo "PASS same sound from both widths" || echo "FAIL same sound from both widths"
  if [ "${rc[32]}" -ne 0 ] || [ "${rc[64]}" -ne 0 ] || [ "$same" -ne 0 ] || [ "$shared_rc" -ne 0 ]; then
    echo "FAIL windows check"
    exit 1
  fi
  echo "PASS windows check"
  exit 0
fi

# ---- one width ---------------------------------------------------------------
if [ "$width" = 32 ]; then
  toolchain="$root/cmake/mingw-i686.cmake"
  export WINEARCH=win32
  package=win32
else
  toolchain="$root/cmake/mingw-x86_64.cmake"
  export WINEARCH=win64
  package=win64
fi
build="${BUILD_DIR:-$root/build-win$width}"
voices_only="${IVOREL_ONLY_VOICES:-0}"

if [ "$voices_only" != 1 ]; then
  content_files
  echo "== cross-building the $width-bit plug-in, its check hosts and the zip in $build"
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DIVOREL_HOST_BUILD="$content_build" >/dev/null
  cmake --build "$build" -j"$jobs" --target Ivorel ivorel_fs ivorel_fs_headless wincheck wineditor fscheck \
    bench_voices ivorel_manual
  (cd "$build" && cpack >/dev/null)
fi

work="$(mktemp -d /tmp/ivorel-wincheck$width.XXXXXX)"
xvfb_pid=""
display=""
cleanup() {
  for p in "$work"/prefix-*; do
    [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null || true
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ "${KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

results=()
failed=0
mark=$SECONDS
record() {  # record NAME RC: the set-up's result and the seconds since the last one
  results+=("$( [ "$2" -eq 0 ] && echo PASS || echo FAIL ) $1 ($((SECONDS - mark)) s)")
  mark=$SECONDS
  [ "$2" -eq 0 ] || failed=1
}

# run NAME PROGRAM ARGS...: runs PROGRAM from $work/NAME-plug in a fresh prefix
# (on the virtual display when one is running).
run() {
  local name="$1" program="$2"
  shift 2
  echo "== $name"
  local rc=0
  # A hung plug-in (deadlock) fails the run instead of stopping the script.
  (cd "$work/$name-plug" && DISPLAY="${display:+:$display}" WINEPREFIX="$work/prefix-$name" \
    timeout 600 wine "$program" "$@") | tee "$work/$name.log" || rc=$?
  grep -q "^FAIL" "$work/$name.log" && rc=1
  grep -q "^PASS: 0 failed" "$work/$name.log" || rc=1
  record "$name" "$rc"
}

# A virtual display of this width's own, for the file selector's dialogs and
# the editor.
start_display() {
  exec {xfd}< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null & echo "$!")
  read -r xvfb_pid <&"$xfd"
  read -r -t 30 display <&"$xfd" || display=""
}

summary() {
  echo "== summary ($width-bit)"
  printf '%s\n' "${results[@]}"
  if [ "$failed" -ne 0 ]; then
    echo "FAIL windows check"
    exit 1
  fi
  echo "PASS windows check"
  exit 0
}

voices() {
  echo "== voices"
  mkdir -p "$work/voices-plug"
  cp "$build"/bin/bench_voices.exe "$work/voices-plug/"
  local rc=0
  (cd "$work/voices-plug" && WINEPREFIX="$work/prefix-voices" timeout 300 wine bench_voices.exe 1) \
    | tee "$work/voices.log" || rc=$?
  grep -qE "^realistic +1024 " "$work/voices.log" || rc=1  # the last row: the whole run finished
  record voices "$rc"
}

if [ "$voices_only" = 1 ]; then
  voices
  summary
fi

for name in beside registry hostset nodata fileselector editor; do
  mkdir -p "$work/$name-plug"
  cp "$build"/bin/Ivorel.dll "$build"/bin/fs.dll "$work/$name-plug"/
done
for name in beside registry hostset nodata; do cp "$build"/bin/wincheck.exe "$work/$name-plug/"; done

copy_content "$work/beside-plug"
run beside wincheck.exe --data "$(winpath "$work/beside-plug")" --sweep "$(winpath "$work/sweep.txt")" \
  --dump "$(winpath "$work/note.f32")"
if [ -n "${IVOREL_SOUND_DIR:-}" ]; then
  cp "$work/sweep.txt" "$work/note.f32" "$IVOREL_SOUND_DIR"/ 2>/dev/null || true
fi

data="$work/Ivorel Data"
copy_content "$data"
WINEPREFIX="$work/prefix-registry" wineboot -i >/dev/null 2>&1 || true
WINEPREFIX="$work/prefix-registry" wine reg add 'HKCU\Software\Kalvo\Ivorel' \
  /v InstallPath /t REG_SZ /d "$(winpath "$data")\\" /f >/dev/null
run registry wincheck.exe --data "$(winpath "$data")"

accented="$work/Ivorel Dätä"
copy_content "$accented"
run hostset wincheck.exe --set-install "$(winpath "$accented")\\" --data "$(winpath "$accented")"

run nodata wincheck.exe --no-data

start_display
if [ -z "$display" ]; then
  echo "FAIL Xvfb did not start"
  record fileselector 1
  record editor 1
else
  # The prefixes are made with the display set: a wine server started without
  # one would keep a desktop that has no windows.
  for name in fileselector editor; do
    DISPLAY=":$display" WINEPREFIX="$work/prefix-$name" wineboot -i >/dev/null 2>&1 || true
  done

  mkdir -p "$work/fileselector-plug/headless"
  cp "$build"/bin/fscheck.exe "$work/fileselector-plug/"
  cp "$build"/bin/headless/fs.dll "$work/fileselector-plug/headless/"
  run fileselector fscheck.exe 'headless\fs.dll' fs.dll "$(winpath "$work/fs.log")" --dialogs

  echo "== editor"
  copy_content "$work/editor-plug"
  # The file selector's test build, which answers without a dialog.
  cp "$build"/bin/wineditor.exe "$build"/bin/headless/fs.dll "$work/editor-plug/"
  (cd "$work/editor-plug" && DISPLAY=":$display" WINEPREFIX="$work/prefix-editor" timeout 300 \
    wine wineditor.exe --shot "$(winpath "$work/wine-panel.bmp")" --hold 3000 --fs-answers) >"$work/editor.log" 2>&1 &
  editor_pid=$!
  for _ in $(seq 1 300); do
    grep -q "^HOLD" "$work/editor.log" 2>/dev/null && break
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q "^HOLD" "$work/editor.log"; then
    sleep 0.5
    DISPLAY=":$display" import -window root -crop 532x544+0+0 +repage "$work/wine-screen.png"
  fi
  rc=0
  wait "$editor_pid" || rc=$?
  cat "$work/editor.log"
  grep -q "^FAIL" "$work/editor.log" && rc=1
  grep -q "^PASS: 0 failed" "$work/editor.log" || rc=1
  if [ -f "$work/wine-screen.png" ] && [ -f "$work/wine-panel.bmp" ]; then
    diff_screen="$(compare -metric AE "$work/wine-screen.png" "$work/wine-panel.bmp" null: 2>&1 || true)"
    if [ "$diff_screen" = 0 ]; then
      echo "PASS the display shows the panel the window drew"
    else
      echo "FAIL the display differs from the drawn panel in $diff_screen pixels"
      rc=1
    fi
    if [ -f "$linux_panel" ]; then
      diff_linux="$(compare -metric AE "$work/wine-screen.png" "$linux_panel" "$work/linux-diff.png" 2>&1 || true)"
      echo "INFO Windows and Linux panels differ in $diff_linux of 289408 pixels (text, and the values of the program each one shows)"
      # The same artwork and layout: all but text pixels agree.
      if [ "${diff_linux%%.*}" -lt 5000 ] 2>/dev/null; then
        echo "PASS the Windows panel matches the Linux panel"
      else
        echo "FAIL the Windows panel differs from the Linux panel in $diff_linux pixels"
        rc=1
      fi
    fi
  else
    echo "FAIL no screenshot of the editor"
    rc=1
  fi
  record editor "$rc"
fi
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
display=""

# The release zip, unpacked where a user might put it (spaces and a non-ASCII
# name in the path); its script names the folder in the registry, and a host
# elsewhere loads the plug-in from there.
echo "== package"
rc=0
if [ "$width" = 32 ]; then
  unpacked="$work/Programme (x86)/Plug-ins für Ivorel"
else
  unpacked="$work/Programme/Plug-ins (64 Bit) für Ivorel"
fi
mkdir -p "$unpacked" "$work/package-plug"
zip="$(ls "$build"/packages/Ivorel-*-"$package".zip | head -n 1)"
(cd "$unpacked" && cmake -E tar xf "$zip")
folder="$unpacked/Ivorel"
for f in Ivorel.dll fs.dll manual.pdf register-install-path.cmd sf.txt IvorelSoundpack0.bnk samples; do
  [ -e "$folder/$f" ] || { echo "FAIL the zip has no $f"; rc=1; }
done
# The whole factory content: every bank file and every listed set with its samples.
if ! "$content_build/bin/ivorel-content-files" "$folder" >"$work/zip-content.txt" ||
   ! "$content_build/bin/ivorel-content-files" "$content_build/bin" | cmp -s - "$work/zip-content.txt"; then
  echo "FAIL the zip's factory content is not the native build's"; rc=1
fi
# Both DLLs of this width: the magic number of the PE optional header (at the
# offset stored at 0x3c, plus 24) is 0x10b for PE32 and 0x20b for PE32+.
pe_magic() {
  local header
  header="$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')"
  od -An -tx2 -j"$((header + 24))" -N2 "$1" | tr -d ' '
}
want_magic=010b
[ "$width" = 64 ] && want_magic=020b
for f in Ivorel.dll fs.dll; do
  magic="$(pe_magic "$folder/$f" 2>/dev/null || true)"
  if [ "$magic" = "$want_magic" ]; then
    echo "PASS $f in the zip is a $width-bit DLL (optional header magic 0x$magic)"
  else
    echo "FAIL $f in the zip is not a $width-bit DLL (optional header magic 0x$magic)"
    rc=1
  fi
done
listing="$(cmake -E tar tf "$zip")"
if grep -qE '\.exe$|headless' <<<"$listing"; then echo "FAIL the zip holds test programs"; rc=1; fi
# The plug-in copied away from its data: only InstallPath leads it there.
cp "$build"/bin/wincheck.exe "$folder/Ivorel.dll" "$work/package-plug/"
WINEPREFIX="$work/prefix-package" wineboot -i >/dev/null 2>&1 || true
(cd "$folder" && WINEPREFIX="$work/prefix-package" timeout 120 wine cmd /c register-install-path.cmd) >/dev/null || rc=1
# reg prints in the console's code page (437).
stored="$(WINEPREFIX="$work/prefix-package" wine reg query 'HKCU\Software\Kalvo\Ivorel' /v InstallPath |
  iconv -f CP437 -t UTF-8 | tr -d '\r' |
  sed -n 's/^ *InstallPath *REG_SZ *//p' || true)"
if [ "$stored" = "$(winpath "$folder")\\" ]; then
  echo "PASS register-install-path.cmd stores the folder: $stored"
else
  echo "FAIL register-install-path.cmd stored \"$stored\", expected \"$(winpath "$folder")\\\""
  rc=1
fi
(cd "$work/package-plug" && WINEPREFIX="$work/prefix-package" timeout 600 wine wincheck.exe \
  --data "$(winpath "$folder")") >"$work/package.log" 2>&1 || rc=1
grep "^FAIL" "$work/package.log" && rc=1
grep -q "^PASS: 0 failed" "$work/package.log" && echo "PASS the plug-in finds the unpacked data through InstallPath" || rc=1
record package "$rc"

[ "${IVOREL_NO_VOICES:-0}" = 1 ] || voices
summary
