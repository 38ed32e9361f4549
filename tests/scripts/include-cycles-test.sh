#!/usr/bin/env bash
# scripts/check-include-cycles.py against small folders: a header pair, a
# cycle closed only through .cpp files, and a chain without a cycle.
#
#   bash tests/scripts/include-cycles-test.sh PATH/TO/check-include-cycles.py
set -euo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS FOLDER: the check's exit status on the folder.
expect() {
    local status=0
    python3 "$check" "$2" >"$work/out" 2>&1 || status=$?
    if [ "$status" != "$1" ]; then
        echo "FAIL: $2: exit $status, expected $1"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}

mkdir -p "$work/headers/console"
printf '#include "console/B.h"\n' >"$work/headers/console/A.h"
printf '#include "console/A.h"\n' >"$work/headers/console/B.h"
expect 1 "$work/headers/console"

# A window's header includes the main window's, whose source includes the
# windows' opener, whose source includes the window: a cycle of units.
mkdir -p "$work/sources/console"
printf '#include "console/Main.h"\n' >"$work/sources/console/Window.h"
printf '#include "console/Window.h"\n' >"$work/sources/console/Window.cpp"
: >"$work/sources/console/Main.h"
printf '#include "console/Main.h"\n#include "console/Opener.h"\n' >"$work/sources/console/Main.cpp"
: >"$work/sources/console/Opener.h"
printf '#include "console/Opener.h"\n#include "console/Window.h"\n' >"$work/sources/console/Opener.cpp"
expect 1 "$work/sources/console"
grep -q 'Main -> Opener -> Window -> Main' "$work/out" || {
    echo "FAIL: the cycle is not named as a chain"
    cat "$work/out"
    failures=$((failures + 1))
}

# The same without the window's include of the main window; another folder's
# file of the same name does not count.
rm "$work/sources/console/Window.h"
printf '#include "line/Main.h"\n' >"$work/sources/console/Window.h"
expect 0 "$work/sources/console"

expect 2 "$work/missing"
[ "$failures" = 0 ] && echo "all cases passed"
exit "$failures"
