#!/usr/bin/env bash
# Soak test: an hour (SOAK_SECONDS) of random MIDI and automation through
# the plug-in at 44.1 and 96 kHz, offline and as fast as it renders, with
# the factory content. Prints, per rate, the non-finite sample count, the
# peak, resident memory at the start and the end and the slowest block;
# fails when any sample is not finite.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SOAK_SECONDS:-3600}
build=${SOAK_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target Ivorel ivorel-soak factory_content >/dev/null
status=0
for rate in 44100 96000; do
  "$build/bin/ivorel-soak" --plugin "$build/bin/Ivorel.so" --install "$build/bin" --rate "$rate" \
    --seconds "$seconds" --seed "${SOAK_SEED:-1}" || status=1
done
exit $status
