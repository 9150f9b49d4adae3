#!/usr/bin/env bash
# Installs what is missing, builds Release, runs every test (among them the end-to-end run of
# the standalone app on a private virtual display and JACK server, output in
# build/release/tests/e2e/output); then the engine, plug-in, updater and editor tests again,
# built with Clang, under AddressSanitizer and UndefinedBehaviorSanitizer (JUCE included, so
# the state, preset and manifest readers run under them too).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# Only the test executables (the app itself adds nothing they do not run), built with Clang so
# that every change builds with both compilers; ctest lists any other test executable as not
# built, so those entries are skipped, and the end-to-end run belongs to the Release build.
cmake -S . -B build/clang-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_ENGINE_ONLY=OFF -DCORVANE_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/clang-sanitize -j"$jobs" \
    --target corvane_engine_tests corvane_plugin_tests corvane_updater_tests corvane_editor_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/clang-sanitize --output-on-failure -j"$jobs" -E '_NOT_BUILT$' -LE e2e
