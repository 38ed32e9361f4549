#!/usr/bin/env bash
# Runs the README's tk47m examples, in the README's order and as written,
# against two simulated transmitters mapped as COM1 and COM2, as a newcomer
# would type them: each line must succeed on the unit the lines before it
# left. The examples are the indented lines of the README's tk47m section
# that start with "tk47m " (the synopsis, "tk47m [...", is not one); a
# trailing "# ..." is a comment, and "(exit N)" in it the status expected
# instead of 0.
#
#   bash tests/scripts/readme-examples.sh README TK47M SIMULATOR
set -euo pipefail

readme=$1
tool=$2
simulator=$3
work=$(mktemp -d)
sims=()
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/bin" "$work/run"
ln -s "$(realpath "$tool")" "$work/bin/tk47m"
export PATH=$work/bin:$PATH

mapfile -t examples < <(
    sed -n '/^## Command-line tool: tk47m/,/^## /p' "$readme" |
        sed -n 's/^    \(tk47m [^[].*\)$/\1/p' |
        sed 's/[[:space:]]*$//')
if [ ${#examples[@]} -lt 5 ]; then
    echo "FAIL: found ${#examples[@]} tk47m examples in $readme"
    exit 1
fi

# Two units at their defaults (station 1, 9600 8N1), ready once each has
# printed its pty.
for port in 1 2; do
    "$simulator" --port "$port" >"$work/sim$port.out" 2>"$work/sim$port.err" &
    sims+=($!)
done
for port in 1 2; do
    for _ in $(seq 200); do
        [ -s "$work/sim$port.out" ] && break
        sleep 0.05
    done
    [ -s "$work/sim$port.out" ] || { echo "FAIL: simulator on COM$port did not start"; cat "$work/sim$port.err"; exit 1; }
done

failures=0
for line in "${examples[@]}"; do
    example=${line%%  #*}
    example=${example%"${example##*[![:space:]]}"}
    expected=0
    if [[ $line =~ \#.*\(exit\ ([0-9]+)\) ]]; then expected=${BASH_REMATCH[1]}; fi
    status=0
    (cd "$work/run" && timeout 60 bash -c "$example") >"$work/out" 2>"$work/err" </dev/null || status=$?
    if [ "$status" -eq "$expected" ]; then
        echo "ok: $example"
    else
        echo "FAIL: $example: exit status $status, not $expected"
        sed 's/^/    out: /' "$work/out"
        sed 's/^/    err: /' "$work/err"
        failures=$((failures + 1))
    fi
done

# What the session left: both units at station 7 and 19200 (COM2 by the
# profile), the profile and five rows of readings.
for port in COM1 COM2; do
    station=$(tk47m --port "$port" --station 7 --baud 19200 --json read station 2>&1) ||
        { echo "FAIL: $port does not answer at station 7, 19200: $station"; failures=$((failures + 1)); continue; }
    [[ $station == *'"station":7'* ]] || { echo "FAIL: $port reads $station"; failures=$((failures + 1)); }
done
[ -s "$work/run/unit.json" ] || { echo "FAIL: no unit.json"; failures=$((failures + 1)); }
rows=$(grep -c . "$work/run/log.csv" 2>/dev/null || true)
[ "$rows" = 6 ] || { echo "FAIL: log.csv holds $rows lines, not a header and five rows"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
