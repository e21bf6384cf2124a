#!/usr/bin/env bash
# Installs what is needed, builds the instrument with its tests, and runs
# every test: once in a release build and once with AddressSanitizer and
# UndefinedBehaviorSanitizer (strict bounds checks included); then runs the
# fuzz targets and cross-builds for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DIVOREL_SANITIZE=ON -DIVOREL_BENCH=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 600)

# Every fuzz target for a minute, all at once, from its seed corpus (clang).
bash scripts/fuzz.sh

# The core, engine, effects and programs compile unchanged for 32-bit Windows.
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
  cmake --build build-win32 -j"$jobs" --target Ivorel
fi
