#!/usr/bin/env bash
# Installs what is needed, builds the instrument with its tests, runs the
# checks of .clang-tidy and every test: once in a release build and once with
# AddressSanitizer and UndefinedBehaviorSanitizer (strict bounds checks
# included); then runs the fuzz targets, and the Windows build under wine;
# between them the LV2 bundle's checks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# Tests that need an outside program (Xvfb, amsynth) fail here instead of
# skipping: this run installs them.
export IVOREL_CI=1

# Every include between our folders points down the layering.
bash scripts/check-includes.sh
# The sources keep the layout of .clang-format.
bash scripts/format.sh --check

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
# The checks of .clang-tidy over the Release build's compile database.
bash scripts/tidy.sh build
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)
# Installed into an empty folder, every listed set sounds; the tarball and
# the Debian package hold exactly the installation.
bash scripts/check-installation.sh build

# The LV2 bundle as hosts see it: lv2_validate, lv2info, jalv on a dummy
# JACK server (note 69 at 440 Hz, a program change), the panel in jalv.gtk3.
bash scripts/check-lv2.sh build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DIVOREL_SANITIZE=ON -DIVOREL_BENCH=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 600)

# Every fuzz target for a minute, all at once, from its seed corpus (clang).
bash scripts/fuzz.sh

# The 32-bit and the 64-bit Windows build (plug-in with its editor, fs.dll),
# each with its checks under wine, the two widths concurrently: binary
# interface, installation folder and registry, file selector, editor window,
# sound at 440 Hz, package, voice figure; both widths must render the same.
CONTENT_BUILD_DIR="$PWD/build" bash scripts/check-windows.sh
