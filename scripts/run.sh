#!/usr/bin/env bash
# Installs what is missing, builds the console, the simulator and tk47m, and
# starts the console (through run-console.sh, which says how). Arguments go
# to the console: bash scripts/run.sh --advanced
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tk47m-console tk47m-sim tk47m
echo "run: the command-line tool is $build/src/cli/tk47m (try: $build/src/cli/tk47m --help)"
exec bash scripts/run-console.sh "$build" "$@"
