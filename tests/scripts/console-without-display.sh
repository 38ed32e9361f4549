#!/usr/bin/env bash
# Runs the built console with no display and no Qt platform in its
# environment, as on a server or over a plain SSH login: each command line
# must end with its own answer and status, never with Qt's abort.
#
#   bash tests/scripts/console-without-display.sh CONSOLE VERSION
set -euo pipefail

console=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Arguments | status | stream that answers (out, err) | text it holds
cases=(
    "--help|0|out|--advanced"
    "--version|0|out|tk47m-console $version"
    "|1|err|no display"
    "--advanced|1|err|no display"
    "--no-such-option|1|err|no-such-option"
    "-style fusion|1|err|style"
    "--help|0|out|--lang <zh|en>"
    "--lang en|1|err|no display"
    "--lang zh --advanced|1|err|no display"
    "--lang fr|1|err|--lang takes zh or en, not 'fr'"
    "--lang EN|1|err|--lang takes zh or en, not 'EN'"
    "--lang|1|err|Missing value after '--lang'"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r arguments expected stream text <<<"$entry"
    read -ra argv <<<"$arguments"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" \
        "$console" "${argv[@]}" >"$work/out" 2>"$work/err" </dev/null || status=$?
    problem=""
    if [ "$status" -ne "$expected" ]; then
        problem="exit status $status, not $expected"
    elif ! grep -qF -- "$text" "$work/$stream"; then
        problem="std$stream does not say '$text'"
    elif [ "$stream" = err ] && [ "$(wc -l <"$work/err")" -ne 1 ]; then
        problem="stderr is not one line"
    elif [ "$stream" = out ] && [ -s "$work/err" ]; then
        problem="stderr is not empty"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: '$arguments': $problem"
        sed 's/^/    out: /' "$work/out"
        sed 's/^/    err: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: '$arguments'"
    fi
done
# Nothing was started, so nothing was written.
[ ! -e "$work/config" ] || { echo "FAIL: the console wrote $(find "$work/config")"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
