#!/usr/bin/env bash
# Installs what the build needs, builds the whole installation (Release,
# folder build/): the instrument with its file selector, manual and factory
# content, and the tools a user runs (ivorel-render, ivorel-import,
# ivorel-play), and renders the demo piece to demo.wav in the repository
# root, one instance per track as a DAW renders it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# The demo needs no wine.
IVOREL_NO_WINE=1 bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target ivorel_installation

# build/bin holds a complete installation: plug-in, file selector, manual,
# sample sets, banks and tools side by side (cmake --install build --prefix
# FOLDER copies exactly these, as cmake/Installation.cmake lists them).
build/bin/ivorel-render --install build/bin --tracks tools/demo/demo.mid demo.wav
