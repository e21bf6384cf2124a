#!/usr/bin/env bash
# The Windows checks, run under wine (part of scripts/test.sh). Cross-builds
# the 32-bit plug-in (Ivorel.dll), the file selector (fs.dll and its headless
# test build) and three small Windows hosts, then runs each set-up with a
# fresh wine prefix of its own:
#   beside       - the factory content beside the DLL, no registry value; also
#                  plays a note on each of the 256 base programs
#   registry     - the content in another folder (a space in its name), named
#                  by InstallPath (written with "wine reg add", trailing "\")
#   hostset      - the same with a non-ASCII folder name, InstallPath written
#                  by the host itself
#   nodata       - the DLL alone: fallback program names, silent notes, no crash
#   fileselector - fs.dll's four entries, filters, LatestPath, cancel (fscheck)
#   editor       - the editor in a host window on a virtual display (Xvfb):
#                  rectangle, artwork, knob drag, step button, reopen, 100
#                  open/close cycles with GDI counts, bad parents (wineditor);
#                  a screenshot of the display is compared with the panel the
#                  window drew and with the Linux panel
#   package      - the release zip unpacked into a folder with spaces and a
#                  non-ASCII name, register-install-path.cmd run, the plug-in
#                  loaded from there through InstallPath
#   voices       - the 32-bit build's voice figure (bench_voices.exe)
# Prints PASS/FAIL per set-up and exits non-zero if any failed.
#
# Environment: BUILD_DIR (cross build, default build-win32), CONTENT_BUILD_DIR
# (Linux build that generates the factory content, default build),
# LINUX_PANEL (PNG of the Linux panel, default the X11 editor test's
# screenshot in CONTENT_BUILD_DIR), KEEP=1 keeps the work folder.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-win32}"
content_build="${CONTENT_BUILD_DIR:-$root/build}"
linux_panel="${LINUX_PANEL:-$content_build/tests/editor/artefacts/x11-open.png}"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8

command -v wine >/dev/null || bash "$root/scripts/install-deps.sh"

echo "== artwork, factory content and manual from the native build in $content_build"
if [ ! -f "$content_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$content_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$content_build" -j"$jobs" --target ivorel_host_files >/dev/null

echo "== cross-building the Windows plug-in, its check hosts and the zip in $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DIVOREL_HOST_BUILD="$content_build" >/dev/null
cmake --build "$build" -j"$jobs" --target Ivorel ivorel_fs ivorel_fs_headless wincheck wineditor fscheck bench_voices \
  ivorel_manual
(cd "$build" && cpack >/dev/null)

work="$(mktemp -d /tmp/ivorel-wincheck.XXXXXX)"
xvfb_pid=""
cleanup() {
  for p in "$work"/prefix-*; do
    [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null || true
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ "${KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

export WINEARCH=win32 WINEDEBUG=-all LANG=C.UTF-8
# A Unix path as wine's drive Z: sees it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

copy_content() {
  mkdir -p "$1"
  cp -r "$content_build"/bin/sf.txt "$content_build"/bin/*.SF.txt "$content_build"/bin/samples \
    "$content_build"/bin/IvorelSoundpack0.bnk "$1"/
}

results=()
failed=0
record() {  # record NAME RC
  results+=("$( [ "$2" -eq 0 ] && echo PASS || echo FAIL ) $1")
  [ "$2" -eq 0 ] || failed=1
}

# run NAME PROGRAM ARGS...: runs PROGRAM from $work/NAME-plug in a fresh prefix.
run() {
  local name="$1" program="$2"
  shift 2
  echo "== $name"
  local rc=0
  # A hung plug-in (deadlock) fails the run instead of stopping the script.
  (cd "$work/$name-plug" && WINEPREFIX="$work/prefix-$name" timeout 600 wine "$program" "$@") \
    | tee "$work/$name.log" || rc=$?
  grep -q "^FAIL" "$work/$name.log" && rc=1
  grep -q "^PASS: 0 failed" "$work/$name.log" || rc=1
  record "$name" "$rc"
}

for name in beside registry hostset nodata fileselector editor voices; do
  mkdir -p "$work/$name-plug"
  cp "$build"/bin/Ivorel.dll "$build"/bin/fs.dll "$work/$name-plug"/
done
for name in beside registry hostset nodata; do cp "$build"/bin/wincheck.exe "$work/$name-plug/"; done

copy_content "$work/beside-plug"
run beside wincheck.exe --data "$(winpath "$work/beside-plug")" --sweep "$(winpath "$work/sweep.txt")"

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

mkdir -p "$work/fileselector-plug/headless"
cp "$build"/bin/fscheck.exe "$work/fileselector-plug/"
cp "$build"/bin/headless/fs.dll "$work/fileselector-plug/headless/"
run fileselector fscheck.exe 'headless\fs.dll' fs.dll "$(winpath "$work/fs.log")"

# The editor, on a virtual display of its own.
echo "== editor"
copy_content "$work/editor-plug"
# The file selector's test build, which answers without a dialog.
cp "$build"/bin/wineditor.exe "$build"/bin/headless/fs.dll "$work/editor-plug/"
exec {xfd}< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null & echo "$!")
read -r xvfb_pid <&"$xfd"
read -r -t 30 display <&"$xfd" || display=""
rc=0
if [ -z "$display" ]; then
  echo "FAIL Xvfb did not start"
  rc=1
else
  # The prefix is made with the display set: a wine server started without one
  # would keep a desktop that has no windows.
  DISPLAY=":$display" WINEPREFIX="$work/prefix-editor" wineboot -i >/dev/null 2>&1 || true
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
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
fi
record editor "$rc"

# The release zip, unpacked where a user might put it (spaces and a non-ASCII
# name in the path); its script names the folder in the registry, and a host
# elsewhere loads the plug-in from there.
echo "== package"
rc=0
unpacked="$work/Programme (x86)/Plug-ins für Ivorel"
mkdir -p "$unpacked" "$work/package-plug"
zip="$(ls "$build"/packages/Ivorel-*-win32.zip | head -n 1)"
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

echo "== voices"
cp "$build"/bin/bench_voices.exe "$work/voices-plug/"
copy_content "$work/voices-plug"
rc=0
(cd "$work/voices-plug" && WINEPREFIX="$work/prefix-voices" timeout 300 wine bench_voices.exe 1) \
  | tee "$work/voices.log" || rc=$?
grep -qE "^realistic +1024 " "$work/voices.log" || rc=1  # the last row: the whole run finished
record voices "$rc"

echo "== summary"
printf '%s\n' "${results[@]}"
if [ "$failed" -ne 0 ]; then
  echo "FAIL windows check"
  exit 1
fi
echo "PASS windows check"
