#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# First, as they take no time: no two tracked paths may differ only in case,
# and every source file is listed in a CMakeLists.txt.
bash scripts/check-paths.sh
bash scripts/check-sources.sh
bash scripts/install-deps.sh --with-tests
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
# Tests make their own configuration folders; nothing touches the user's.
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$(nproc)")
# Then the same suite under the sanitizers, the static analysis and the fuzzers.
bash scripts/hardening.sh
