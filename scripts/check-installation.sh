#!/usr/bin/env bash
# The installation as a user gets it (part of scripts/test.sh):
#  1. installs the build into an empty folder (cmake --install),
#  2. from the installed renderer and plug-in alone (no build folder, no
#     installation setting), plays one note of every sample set that the
#     installation's sf.txt lists and checks that each sounds, and that the
#     soundpacks' programs have their names,
#  3. writes the tarball and the Debian package and checks that each holds
#     exactly the installation's files (the Debian package in
#     /usr/lib/vst/Ivorel, with a link in /usr/bin for each tool).
# Prints PASS or FAIL per check and exits non-zero if any failed.
#
#   scripts/check-installation.sh [BUILD_FOLDER]   (default: build)
# KEEP=1 keeps the work folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 6 ] && jobs=6

work="$(mktemp -d /tmp/ivorel-installation.XXXXXX)"
cleanup() { [ "${KEEP:-0}" = 1 ] && echo "work folder kept: $work" || rm -rf "$work"; }
trap cleanup EXIT
failed=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failed=1; }

echo "== building and installing $build into an empty folder"
cmake --build "$build" -j"$jobs" --target ivorel_installation >/dev/null
inst="$work/Ivorel"
cmake --install "$build" --prefix "$inst" >/dev/null
# What was installed (playing writes the controller map cm.inf beside it).
(cd "$inst" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/installation.txt"
installed_count="$(wc -l <"$work/installation.txt")"

# The installed plug-in finds its data beside itself: no installation
# setting or variable of this machine may lead it elsewhere.
unset IVOREL_INSTALL_PATH
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"

echo "== one note of every listed set from the installed plug-in"
render="$inst/ivorel-render"
[ -x "$render" ] || fail "the installation has no ivorel-render"
mapfile -t sets < <(grep -o '<[^<>]*>' "$inst/sf.txt" | sed 's/^<//; s/>$//')
[ ${#sets[@]} -gt 0 ] || fail "the installation's sf.txt lists no set"
quiet_sets=()
# One set: sets/N.ok when it rendered, said nothing of missing files and
# reached -60 dBFS.
play_set() {
  local n="$1" log="$work/sets/$1.txt" peak
  "$render" --set "Multisample=$n" --note 60 --length 1 --format float "$work/sets/$n.wav" >"$log" 2>&1 || return 0
  grep -q '^Ivorel:' "$log" && return 0
  peak="$(sed -n 's/.*, peak \([-0-9.]*\) dBFS.*/\1/p' "$log")"
  awk -v p="$peak" 'BEGIN { exit !(p != "" && p + 0 > -60) }' && touch "$work/sets/$n.ok"
  rm -f "$work/sets/$n.wav"
}
mkdir -p "$work/sets"
for n in "${!sets[@]}"; do
  play_set "$n" &
  if [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; then wait -n || true; fi
done
wait
for n in "${!sets[@]}"; do
  [ -f "$work/sets/$n.ok" ] || quiet_sets+=("$((n + 1)). ${sets[$n]}: $(tr '\n' ' ' <"$work/sets/$n.txt")")
done
if [ ${#quiet_sets[@]} -eq 0 ] && [ ${#sets[@]} -gt 0 ]; then
  pass "every one of the ${#sets[@]} listed sets sounds from the installation"
else
  for q in "${quiet_sets[@]}"; do echo "  silent or failing: $q"; done
  fail "${#quiet_sets[@]} of ${#sets[@]} listed sets do not sound from the installation"
fi

# Each installed soundpack gives its 256 programs their names (without the
# file they read "Ivorel 257" ...).
programs="$("$render" --list-programs)"
packs=0
for p in 1 2 3; do
  [ -f "$inst/IvorelSoundpack$p.bnk" ] || continue
  packs=$((packs + 1))
  first=$((p * 256))
  name="$(awk -F'\t' -v n="$first" '$1 == n { print $2 }' <<<"$programs")"
  [ "$name" != "Ivorel $((first + 1))" ] || fail "program $first of soundpack $p has no name"
done
pass "the programs of the base bank and $packs soundpack(s) are named"

echo "== the packages hold the installation's files"
# cpack's own progress goes to a log, shown when it fails.
package() { (cd "$build" && cpack -G "$1" -B "$work/packages" >"$work/cpack-$1.log" 2>&1) || { cat "$work/cpack-$1.log"; exit 1; }; }
package TGZ
tarball="$(ls "$work"/packages/Ivorel-*.tar.gz | head -n 1)"
tar tzf "$tarball" | grep -v '/$' | LC_ALL=C sort >"$work/tarball.txt"
if sed 's|^|Ivorel/|' "$work/installation.txt" | cmp -s - "$work/tarball.txt"; then
  pass "the tarball holds one folder Ivorel with the installation's $installed_count files"
else
  diff <(sed 's|^|Ivorel/|' "$work/installation.txt") "$work/tarball.txt" | head -n 20 || true
  fail "the tarball's files are not the installation's"
fi
if command -v dpkg-deb >/dev/null; then
  package DEB
  deb="$(ls "$work"/packages/Ivorel_*.deb | head -n 1)"
  dpkg-deb -c "$deb" >"$work/deb-listing.txt"
  awk '$1 !~ /^d/ { print $6 }' "$work/deb-listing.txt" | sed 's|^\./||' | LC_ALL=C sort >"$work/deb.txt"
  {
    sed 's|^|usr/lib/vst/Ivorel/|' "$work/installation.txt"
    for tool in ivorel-render ivorel-import ivorel-play; do
      [ -e "$inst/$tool" ] && echo "usr/bin/$tool"
    done
    # The LV2 bundle of the installation, linked where LV2 hosts look.
    if [ -d "$inst/Ivorel.lv2" ]; then echo "usr/lib/lv2/Ivorel.lv2"; fi
  } | LC_ALL=C sort >"$work/deb-expected.txt"
  if cmp -s "$work/deb-expected.txt" "$work/deb.txt"; then
    pass "the Debian package holds the installation in /usr/lib/vst/Ivorel and links the tools into /usr/bin"
    if [ -d "$inst/Ivorel.lv2" ]; then
      if grep -q 'usr/lib/lv2/Ivorel.lv2 -> \.\./vst/Ivorel/Ivorel.lv2$' "$work/deb-listing.txt"; then
        pass "the Debian package links the LV2 bundle into /usr/lib/lv2"
      else
        fail "the Debian package's /usr/lib/lv2/Ivorel.lv2 does not point to the installation's bundle"
      fi
    fi
  else
    diff "$work/deb-expected.txt" "$work/deb.txt" | head -n 20 || true
    fail "the Debian package's files are not the installation's"
  fi
  depends="$(dpkg-deb -f "$deb" Depends)"
  for lib in libsndfile1 libcairo2 libx11-6; do
    case "$depends" in *"$lib"*) ;; *) fail "the Debian package does not depend on $lib ($depends)" ;; esac
  done
else
  echo "  (no dpkg-deb: the Debian package is not checked)"
fi

[ "$failed" -eq 0 ] && echo "PASS: the installation and its packages" || echo "FAIL: the installation and its packages"
exit "$failed"
