#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# including wine32 (the i386 architecture) and wine64 for the Windows checks.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libsamplerate0-dev sox
  fluid-soundfont-gm fluidsynth
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  amsynth
  libcairo2-dev libx11-dev libxtst-dev fonts-liberation fontconfig
  xvfb xauth x11-apps imagemagick xdotool
  groff poppler-utils valgrind
  clang libclang-rt-14-dev clang-tidy clang-format
  jackd2 libjack-jackd2-dev
  lv2-dev lilv-utils jalv sordi serdi x11-utils
)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# Other jobs may hold the package lock for a while: wait for it.
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 "$@"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# wine runs the Windows builds: the i386 packages of wine32 the 32-bit one,
# wine64 the 64-bit one.
if [ "${IVOREL_NO_WINE:-0}" != 1 ] && ! { installed wine32:i386 && installed wine64 && command -v wine >/dev/null; }; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  apt_get update -qq
  apt_get install -y -qq wine32:i386 wine64 wine
fi
