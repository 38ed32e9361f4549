#!/usr/bin/env bash
# scripts/check-paths.sh against small repositories: each case is a set of
# tracked paths and whether the check must pass, and which paths it must
# name when it fails.
#
#   bash tests/scripts/check-paths-test.sh PATH/TO/check-paths.sh
set -euo pipefail

check=$1
# shellcheck source-path=SCRIPTDIR source=judge-case.sh
source "$(dirname "${BASH_SOURCE[0]}")/judge-case.sh"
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
    # shellcheck disable=SC2086 # the named paths are a word list
    judge_case "$name" "$expected" "$check" "$repo" word $named
done

[ "$failures" -eq 0 ]
