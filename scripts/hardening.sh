#!/usr/bin/env bash
# Hardening checks, run by CI after the normal tests; each fails on the first
# finding:
#   sanitize  the whole project and test suite built with clang, ASan and
#             UBSan (build-asan), and every test run under them; a report from
#             any process, a test's child included, fails the step
#   analyse   clang-tidy (.clang-tidy) and cppcheck over our own sources
#   fuzz      the libFuzzer targets (build-fuzz) over their seed corpora, then
#             fuzzing each for FUZZ_SECONDS on a copy of its corpus
#
#   bash scripts/hardening.sh                 all three, in that order
#   bash scripts/hardening.sh fuzz            one step
#   bash scripts/hardening.sh configure       configures build-asan,
#                                             build-fuzz and the analysis's
#                                             own tree and writes its
#                                             compilation database: all that
#                                             analyse needs, so it can run
#                                             while they build
#   FUZZ_SECONDS=300 bash scripts/hardening.sh fuzz
#
# A fuzzer's crash input is kept in build-fuzz/artifacts/; run the target on
# it to see the failure again: build-fuzz/fuzz/ReplyFuzzer FILE
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
ASAN_BUILD=$ROOT/build-asan
FUZZ_BUILD=$ROOT/build-fuzz
ANALYSIS_DIR=$ROOT/build-analysis
# Configured, never built: the sanitized build's settings, file by file.
ANALYSIS_TREE=$ANALYSIS_DIR/tree
FUZZERS=(TextFuzzer ReplyFuzzer PollFuzzer)
# The folders that hold our code; everything else (Qt, GoogleTest, moc's
# output in the build folders) is not ours to check.
OURS='src|sim|tests|fuzz|bench'

steps=("$@")
if [ ${#steps[@]} -eq 0 ]; then steps=(sanitize analyse fuzz); fi

bash scripts/install-deps.sh --with-tests

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Sanitizer settings shared by the test run and the fuzzers: stop at the
# first report; leaks count, bar fontconfig's lifetime caches.
ASAN_BASE="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
UBSAN_BASE="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0"

started=$SECONDS
step_start() {
    step_began=$SECONDS
    echo "== hardening: $1"
}
step_done() {
    echo "== hardening: $1 passed in $((SECONDS - step_began)) s"
}

configure() {
    local dir=$1
    shift
    # Warnings are errors here: our code builds clean under clang too.
    # Line tables are all that a sanitizer's or a fuzzer's report needs
    # (file, line, inlined frames); full debug information would cost a fifth
    # of the compile time.
    mkdir -p "$dir"
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >"$dir/configure.log" 2>&1 ||
        { cat "$dir/configure.log"; return 1; }
}

# The sanitized build compiles its files in batches (TK47_UNITY_BUILD): on
# two cores that is a fifth of its compile time. Only what the tests run is
# built; the benchmarks are left to the analysis's tree.
configure_sanitized() {
    configure "$ASAN_BUILD" -DTK47_SANITIZE=address,undefined -DTK47_BUILD_TESTS=ON -DTK47_BUILD_BENCH=OFF \
        -DTK47_UNITY_BUILD=ON
}

# The same settings file by file, benchmarks included, for the compilation
# database: the analysis checks each file as it is written, never a batch.
configure_analysis_tree() {
    local bench=OFF
    if [ -f bench/CMakeLists.txt ]; then bench=ON; fi
    configure "$ANALYSIS_TREE" -DTK47_SANITIZE=address,undefined -DTK47_BUILD_TESTS=ON -DTK47_BUILD_BENCH=$bench
}

configure_fuzzers() {
    configure "$FUZZ_BUILD" -DTK47_BUILD_FUZZ=ON -DTK47_BUILD_TESTS=OFF -DTK47_UNITY_BUILD=ON
}

build_sanitized() {
    configure_sanitized
    cmake --build "$ASAN_BUILD" --parallel "$JOBS"
}

build_fuzzers() {
    configure_fuzzers
    cmake --build "$FUZZ_BUILD" --parallel "$JOBS" --target "${FUZZERS[@]}"
}

# The fuzzers' build, when this run fuzzes too, goes on while the sanitized
# tests run: they leave the cores idle as they wait on timers and
# pseudo-terminals, and niced the build gives them back whenever they want
# them. run_fuzzers waits for it.
fuzz_build_pid=
fuzz_build_log=$WORK/fuzz-build.log

run_sanitized_tests() {
    step_start "sanitized build and test suite (ASan, UBSan, LSan)"
    build_sanitized
    if [[ " ${steps[*]} " == *" fuzz "* ]]; then
        (renice -n 10 -p "$BASHPID" >/dev/null && build_fuzzers) >"$fuzz_build_log" 2>&1 &
        fuzz_build_pid=$!
    fi
    # Reports go to files, so that one from a child process (the simulator,
    # the peer) fails the run even when its test does not look at how the
    # child ended.
    local reports=$WORK/reports
    mkdir -p "$reports"
    local status=0
    (cd "$ASAN_BUILD" &&
        ASAN_OPTIONS="$ASAN_BASE:log_path=$reports/report" UBSAN_OPTIONS="$UBSAN_BASE:log_path=$reports/report" \
            QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$JOBS") || status=$?
    # Files are named report.PID; one fault in the simulator repeats in
    # every test that starts it, so the first few tell the story.
    local count
    count=$(find "$reports" -type f | wc -l)
    if [ "$count" -gt 0 ]; then
        local report
        find "$reports" -type f | sort | head -n 5 | while read -r report; do
            echo "---- sanitizer $(basename "$report")"
            cat "$report"
        done
        echo "hardening: $count sanitizer reports (the first ones above)" >&2
        return 1
    fi
    [ $status -eq 0 ] || return $status
    step_done "sanitized test suite"
}

# One compilation database of our own translation units: the analysis's tree
# (console, simulator, tests, benchmarks) and the fuzz build (fuzz targets),
# as configuring writes them. Without the precompiled headers: each file is
# analysed as it is written, and one that uses a header it does not include
# fails here. Without libstdc++'s run-time bounds checks (the sanitized
# build's -D_GLIBCXX_ASSERTIONS): the path analysis would walk a branch in
# every element access of every container, a tenth of its time, for checks
# that the sanitized tests make as the code runs.
write_analysis_database() {
    mkdir -p "$ANALYSIS_DIR"
    python3 - "$ROOT" "$OURS" "$ANALYSIS_DIR/compile_commands.json" \
        "$ANALYSIS_TREE/compile_commands.json" "$FUZZ_BUILD/compile_commands.json" <<'EOF'
import json, os, re, sys
root, ours, out, *inputs = sys.argv[1:]
pattern = re.compile(r"^(%s)/" % ours)
# clang's "-Xclang -include-pch -Xclang X.pch -Xclang -include -Xclang
# cmake_pch.hxx", gcc's "-include cmake_pch.hxx", -Winvalid-pch and the
# bounds checks, cut out of the text: the rest stays as CMake quoted it,
# which cppcheck needs.
pch = re.compile(r" -Xclang -include-pch -Xclang \S+ -Xclang -include -Xclang \S+| -include \S*cmake_pch\S*| -Winvalid-pch"
                 r"| -D_GLIBCXX_ASSERTIONS")

entries, seen = [], set()
for path in inputs:
    for entry in json.load(open(path)):
        rel = os.path.relpath(entry["file"], root)
        if pattern.match(rel) and entry["file"] not in seen:
            seen.add(entry["file"])
            entry["command"] = pch.sub("", entry["command"])
            entries.append(entry)
json.dump(entries, open(out, "w"), indent=1)
print(f"{len(entries)} translation units")
EOF
}

configure_all() {
    configure_sanitized
    configure_fuzzers
    configure_analysis_tree
    write_analysis_database
}

run_analysis() {
    step_start "static analysis (clang-tidy, cppcheck)"
    # Configured is enough: it reads the compilation databases, no object.
    # if, not ||: inside a || list, set -e would not stop a failing configure
    if [ ! -f "$ANALYSIS_TREE/compile_commands.json" ] || [ ! -f "$FUZZ_BUILD/compile_commands.json" ]; then
        configure_all
    else
        write_analysis_database
    fi

    # The checks and the reasons for those left out are in .clang-tidy. A
    # file whose inputs are all as they were when it last passed is not
    # analysed again (scripts/clang-tidy-cached.py says how that is known).
    local tidy_log=$ANALYSIS_DIR/clang-tidy.log status=0
    python3 scripts/clang-tidy-cached.py -p "$ANALYSIS_DIR" --root "$ROOT" --header-filter="^$ROOT/($OURS)/" \
        --jobs "$JOBS" >"$tidy_log" 2>&1 || status=$?
    if [ $status -ne 0 ] || grep -q -E '(warning|error):' "$tidy_log"; then
        # A header's finding comes once per file that includes it; a run that
        # failed without one (a crash, a bad database) shows its last lines.
        grep -E '(warning|error):' "$tidy_log" | sort -u || tail -n 20 "$tidy_log"
        echo "hardening: clang-tidy findings above (full output: $tidy_log)" >&2
        return 1
    fi
    echo "clang-tidy: no findings"
    tail -n 1 "$tidy_log"

    # cppcheck's warning, performance and portability groups. Its style group
    # is left to clang-tidy: here it reports members of test-case tables as
    # unused (they are read through GTest's parameters) and flags re-checked
    # after a re-entrant callback as always false.
    mkdir -p "$ANALYSIS_DIR/cppcheck"
    cppcheck --project="$ANALYSIS_DIR/compile_commands.json" --cppcheck-build-dir="$ANALYSIS_DIR/cppcheck" \
        --library=qt --library=googletest --library=posix --enable=warning,performance,portability \
        --inline-suppr --error-exitcode=1 --quiet -j "$JOBS" \
        --template='{file}:{line}: {severity} {id}: {message}' ||
        { echo "hardening: cppcheck findings above" >&2; return 1; }
    echo "cppcheck: no findings"
    step_done "static analysis"
}

run_fuzzers() {
    step_start "fuzz targets (libFuzzer, ${FUZZ_SECONDS} s each)"
    if [ -n "$fuzz_build_pid" ]; then
        wait "$fuzz_build_pid" || { cat "$fuzz_build_log"; echo "hardening: the fuzzers' build failed" >&2; return 1; }
        fuzz_build_pid=
    fi
    build_fuzzers
    export ASAN_OPTIONS=$ASAN_BASE UBSAN_OPTIONS=$UBSAN_BASE
    local artifacts=$FUZZ_BUILD/artifacts
    mkdir -p "$artifacts"

    # Every seed as it is: a regression run that must pass before fuzzing.
    local target
    for target in "${FUZZERS[@]}"; do
        "$FUZZ_BUILD/fuzz/$target" -runs=0 -artifact_prefix="$artifacts/$target-" "$ROOT/fuzz/corpus/$target" \
            >"$WORK/$target-seeds.log" 2>&1 ||
            { cat "$WORK/$target-seeds.log"; echo "hardening: $target fails on its seed corpus" >&2; return 1; }
        echo "$target: seed corpus passes ($(find "$ROOT/fuzz/corpus/$target" -type f | wc -l) inputs)"
    done

    # Then all targets at once, each on a copy of its corpus so that what it
    # finds stays out of the work tree.
    local -A pids
    for target in "${FUZZERS[@]}"; do
        cp -r "$ROOT/fuzz/corpus/$target" "$WORK/corpus-$target"
        "$FUZZ_BUILD/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$artifacts/$target-" "$WORK/corpus-$target" >"$WORK/$target.log" 2>&1 &
        pids[$target]=$!
    done
    local failed=0
    for target in "${FUZZERS[@]}"; do
        if wait "${pids[$target]}"; then
            echo "$target: $(grep -E '^stat::number_of_executed_units' "$WORK/$target.log" | awk '{print $2}') inputs, no crash"
        else
            tail -n 60 "$WORK/$target.log"
            echo "hardening: $target failed; its input is in $artifacts" >&2
            failed=1
        fi
    done
    [ $failed -eq 0 ] || return 1
    step_done "fuzzing"
}

for step in "${steps[@]}"; do
    case $step in
    configure) configure_all ;;
    sanitize) run_sanitized_tests ;;
    analyse) run_analysis ;;
    fuzz) run_fuzzers ;;
    *)
        echo "usage: $0 [configure] [sanitize] [analyse] [fuzz]" >&2
        exit 2
        ;;
    esac
done
echo "== hardening: all passed in $((SECONDS - started)) s"
