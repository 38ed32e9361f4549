#!/usr/bin/env bash
# Configures the project as a machine without the test tools would (what
# `scripts/install-deps.sh` without --with-tests leaves out: GoogleTest, or
# libmodbus, which pkg-config then does not find), each case in a build
# folder of its own:
# configuring succeeds with a warning naming --with-tests, the programs
# remain targets, and no test, test program or libmodbus peer is left.
#
#   bash tests/scripts/configure-without-test-tools.sh CMAKE SOURCE_DIR
set -euo pipefail

cmake=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check_case NAME [VAR=VALUE...] [-DCMAKE_ARG...]: configured with those in
# the environment and on the command line, which hide one of the tools.
check_case() {
    local name=$1 build=$work/$1 problem="" targets env_args=() cmake_args=()
    shift
    for arg in "$@"; do
        if [[ $arg == -D* ]]; then cmake_args+=("$arg"); else env_args+=("$arg"); fi
    done
    if ! env "${env_args[@]}" "$cmake" -S "$source_dir" -B "$build" -G Ninja -DTK47_MAN_PAGES=OFF "${cmake_args[@]}" \
        >"$work/$name.log" 2>&1; then
        problem="configuring failed"
    elif ! grep -q -- "--with-tests" "$work/$name.log"; then
        problem="no warning naming --with-tests"
    else
        targets=$("$cmake" --build "$build" --target help 2>/dev/null | sed 's/:.*//')
        for program in tk47m-console tk47m tk47m-sim; do
            grep -qx "$program" <<<"$targets" || problem="no target $program"
        done
        if grep -qE '^(tk47m-peer|.*_tests)$' <<<"$targets"; then
            problem="test targets left: $(grep -E '^(tk47m-peer|.*_tests)$' <<<"$targets" | tr '\n' ' ')"
        elif [ -n "$(cd "$build" && ctest -N 2>/dev/null | grep -E '^ *Test +#')" ]; then
            problem="ctest lists tests"
        fi
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: $name: $problem"
        tail -n 20 "$work/$name.log" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

check_case no-googletest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
# Qt's own CMake files and the service's libmosquitto need pkg-config, so
# libmodbus is hidden from it alone: a search path of every module but it.
modules=$work/pkgconfig
mkdir -p "$modules"
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
    for pc in "$dir"/*.pc; do
        [ -e "$pc" ] && [ "$(basename "$pc")" != libmodbus.pc ] && ln -sf "$pc" "$modules/"
    done
done
check_case no-libmodbus PKG_CONFIG_LIBDIR="$modules"
[ "$failures" -eq 0 ]
