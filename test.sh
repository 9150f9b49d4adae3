#!/usr/bin/env bash
# Installs what is missing, builds Release, runs every test (among them the end-to-end run of
# the standalone app on a private virtual display and JACK server, output in
# build/release/tests/e2e/output); then the engine tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_ENGINE_ONLY=ON -DCORVANE_SANITIZE=ON
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"
