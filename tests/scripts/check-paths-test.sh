#!/usr/bin/env bash
# scripts/check-paths.sh against small repositories: each case is a set of
# tracked paths and whether the check must pass, and which paths it must
# name when it fails.
#
#   bash tests/scripts/check-paths-test.sh PATH/TO/check-paths.sh
set -euo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# name | expected (pass/fail) | tracked paths, space separated | paths the report names
cases=(
    "distinct names|pass|src/app/Main.cpp src/app/ConsoleMain.cpp README.md|"
    "files in one folder|fail|src/app/Main.cpp src/app/main.cpp|src/app/Main.cpp src/app/main.cpp"
    "folders alone|fail|src/App/a.cpp src/app/b.cpp|src/App src/app"
    "at the top|fail|README.md readme.md docs/x.png|README.md readme.md"
    "three of a kind|fail|a.h A.h a.H docs/b.h|a.h A.h a.H"
    "same name in other folders|pass|src/app/Main.cpp tests/app/Main.cpp|"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name expected paths named <<<"$entry"
    repo=$work/repo-${name// /-}
    git init -q "$repo"
    for path in $paths; do
        mkdir -p "$repo/$(dirname "$path")"
        : >"$repo/$path"
    done
    git -C "$repo" add -A
    status=0
    bash "$check" "$repo" >"$repo.out" 2>&1 || status=$?
    verdict=pass
    [ "$status" -eq 0 ] || verdict=fail
    problem=""
    if [ "$verdict" != "$expected" ]; then
        problem="expected $expected, got $verdict"
    else
        for path in $named; do
            grep -qw -- "$path" "$repo.out" || problem="report does not name $path"
        done
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: $name: $problem"
        sed 's/^/    /' "$repo.out"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done

[ "$failures" -eq 0 ]
