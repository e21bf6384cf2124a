#!/usr/bin/env bash
# Cross-builds the 32-bit Windows plug-in (Ivorel.dll) and the small test host
# wincheck.exe, installs wine32 if it is missing, and runs the host headless
# under wine in four set-ups:
#   beside    - the factory content beside the DLL, no registry value; also
#               plays a note on each of the 256 base programs
#   registry  - the content in another folder (with a space in its name),
#               named by InstallPath (written with "wine reg add", trailing "\")
#   hostset   - the same, InstallPath written by the host itself
#   nodata    - the DLL alone: fallback program names, silent notes, no crash
# Prints PASS/FAIL per set-up and exits non-zero if any failed.
# Not part of CI.
#
# Environment: BUILD_DIR (cross build, default build-win32-check),
# CONTENT_BUILD_DIR (Linux build that generates the factory content, default
# build-wincontent), KEEP=1 keeps the work folder.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-win32-check}"
content_build="${CONTENT_BUILD_DIR:-$root/build-wincontent}"
jobs="$(nproc 2>/dev/null || echo 2)"

echo "== cross-building Ivorel.dll and wincheck.exe in $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target Ivorel wincheck

echo "== generating the factory content in $content_build"
cmake -S "$root" -B "$content_build" -DCMAKE_BUILD_TYPE=Release \
  -DIVOREL_EDITOR=OFF -DIVOREL_TESTS=OFF -DIVOREL_BENCH=OFF >/dev/null
cmake --build "$content_build" -j"$jobs" --target factory_content

if ! command -v wine >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  echo "== installing wine32"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # apt may be busy with another job for a moment: retry a few times.
  for attempt in 1 2 3 4 5; do
    if $SUDO dpkg --add-architecture i386 && $SUDO apt-get update -q &&
       DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q wine32:i386 wine; then
      break
    fi
    [ "$attempt" -eq 5 ] && { echo "FAIL could not install wine32"; exit 2; }
    sleep 15
  done
fi

work="$(mktemp -d /tmp/ivorel-wincheck.XXXXXX)"
cleanup() {
  for p in "$work"/prefix-*; do
    [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null || true
  done
  [ "${KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

# A Unix path as wine's drive Z: sees it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

copy_content() {
  mkdir -p "$1"
  cp -r "$content_build"/bin/sf.txt "$content_build"/bin/*.SF.txt "$content_build"/bin/samples \
    "$content_build"/bin/IvorelSoundpack0.bnk "$1"/
}

# run NAME PREFIXNAME ARGS...: runs wincheck.exe from $work/NAME-plug.
run() {
  local name="$1" prefix="$work/prefix-$2"
  shift 2
  echo "== $name"
  local rc=0
  # A hung plug-in (deadlock) fails the run instead of stopping the script.
  (cd "$work/$name-plug" && WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all timeout 600 wine wincheck.exe "$@") \
    | tee "$work/$name.log" || rc=$?
  grep -q "^FAIL" "$work/$name.log" && rc=1
  grep -q "^PASS: 0 failed" "$work/$name.log" || rc=1
  results+=("$( [ $rc -eq 0 ] && echo PASS || echo FAIL ) $name")
  [ $rc -eq 0 ] || failed=1
}

results=()
failed=0
for name in beside registry hostset nodata; do
  mkdir -p "$work/$name-plug"
  cp "$build"/bin/Ivorel.dll "$build"/bin/wincheck.exe "$work/$name-plug"/
done

copy_content "$work/beside-plug"
run beside beside --data "$(winpath "$work/beside-plug")" --sweep "$(winpath "$work/sweep.txt")"

data="$work/Ivorel Data"
copy_content "$data"
prefix="$work/prefix-registry"
WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add 'HKCU\Software\Kalvo\Ivorel' \
  /v InstallPath /t REG_SZ /d "$(winpath "$data")\\" /f >/dev/null
WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all wine reg query 'HKCU\Software\Kalvo\Ivorel' /v InstallPath |
  tr -d '\r' | grep InstallPath || true
run registry registry --data "$(winpath "$data")"

run hostset hostset --set-install "$(winpath "$data")" --data "$(winpath "$data")"

run nodata nodata --no-data

echo "== summary"
printf '%s\n' "${results[@]}"
if [ "$failed" -ne 0 ]; then
  echo "FAIL windows check"
  exit 1
fi
echo "PASS windows check"
