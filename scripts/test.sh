#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# First, as they take no time: no two tracked paths may differ only in case,
# and every source file is listed in a CMakeLists.txt.
bash scripts/check-paths.sh
bash scripts/check-sources.sh
bash scripts/install-deps.sh --with-tests

# The static analysis (scripts/hardening.sh analyse) reads only the
# compilation databases that configuring writes, and it is most of the CPU
# time. So it runs from the start, in the background at the lowest priority:
# it takes the cores whenever the builds and the tests below leave them idle
# (links, tests waiting on timers and ptys) and gives them back at once. Its
# own process group (set -m), so that a failing step stops it whole, but not
# its own session: setsid would give it its own scheduling autogroup, and
# nice would then count for nothing against the builds. Its output comes last.
bash scripts/hardening.sh configure
analysis_log=$(mktemp)
set -m
nice -n 19 bash scripts/hardening.sh analyse >"$analysis_log" 2>&1 &
analysis=$!
set +m
trap 'if [ -n "$analysis" ]; then kill -- -"$analysis" 2>/dev/null || true; fi; rm -f "$analysis_log"' EXIT

build=${BUILD_DIR:-build}
# CI asks for less debug information (TK47_DEBUG_FLAGS=-g1 in .ci/run: line
# tables and function names, enough for a backtrace); nobody steps through
# its binaries, and the full information is a third of the compile time.
debug=()
if [ -n "${TK47_DEBUG_FLAGS:-}" ]; then
    debug=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $TK47_DEBUG_FLAGS -DNDEBUG")
fi
# In batches of files, as the sanitized build: on two cores a third of the
# compile time. Each file is still compiled as it is written by the analysis
# (clang-tidy parses every file alone), so one that leans on a header its
# batch happens to include fails there.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK47_UNITY_BUILD=ON "${debug[@]}"
cmake --build "$build" --parallel "$(nproc)"
# Tests make their own configuration folders; nothing touches the user's.
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$(nproc)")
# Then the same suite under the sanitizers, and the fuzzers.
bash scripts/hardening.sh sanitize fuzz

status=0
wait "$analysis" || status=$?
analysis=
cat "$analysis_log"
exit $status
