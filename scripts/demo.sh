#!/usr/bin/env bash
# Installs what the build needs, builds the instrument, the offline renderer
# and the factory content (Release, folder build/), and renders the demo
# piece to demo.wav in the repository root, one instance per track as a DAW
# renders it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Ivorel ivorel-render factory_content

# build/bin is the installation: plug-in, sample sets and factory bank side by side.
build/bin/ivorel-render --install build/bin --tracks tools/demo/demo.mid demo.wav
