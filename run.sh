#!/usr/bin/env bash
# Installs what is missing, builds Release and opens the standalone app.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)" --target CorvaneReverb_Standalone
exec "build/release/plugin/CorvaneReverb_artefacts/Release/Standalone/Corvane Reverb" "$@"
