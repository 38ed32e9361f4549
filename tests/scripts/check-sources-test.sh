#!/usr/bin/env bash
# scripts/check-sources.sh against small repositories: each case writes a few
# sources and CMakeLists.txt files, and says whether the check must pass and
# which files it must name when it fails.
#
#   bash tests/scripts/check-sources-test.sh PATH/TO/check-sources.sh
set -euo pipefail

check=$1
# shellcheck source-path=SCRIPTDIR source=judge-case.sh
source "$(dirname "${BASH_SOURCE[0]}")/judge-case.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# put PATH TEXT: a tracked file. new PATH: a file not yet added to git.
put() {
    mkdir -p "$repo/$(dirname "$1")"
    printf '%s\n' "$2" >"$repo/$1"
    git -C "$repo" add "$1"
}
new() {
    mkdir -p "$repo/$(dirname "$1")"
    : >"$repo/$1"
}

case_listed_in_its_folder() {
    put src/CMakeLists.txt 'add_library(x OBJECT a/b.cpp a/b.h)'
    put src/a/b.cpp ''
}
case_listed_after_a_variable() {
    # shellcheck disable=SC2016 # CMake's variable, written as CMake sees it
    put src/CMakeLists.txt 'qt_add_executable(x ${CMAKE_CURRENT_SOURCE_DIR}/a/main.cpp)'
    put src/a/main.cpp ''
}
case_listed_by_the_top_level() {
    put CMakeLists.txt 'add_executable(x sim/x.cpp)'
    put sim/x.cpp ''
}
case_named_only_in_a_comment() {
    put src/CMakeLists.txt '# a/b.cpp is left out for now'
    put src/a/b.cpp ''
}
case_same_name_in_another_folder() {
    put src/CMakeLists.txt 'add_library(x OBJECT a/b.cpp)'
    put src/a/b.cpp ''
    put tests/CMakeLists.txt 'add_executable(t other.cpp)'
    put tests/a/b.cpp ''
}
case_a_new_file_not_yet_added() {
    put bench/CMakeLists.txt 'add_executable(b one.cpp)'
    put bench/one.cpp ''
    new bench/two.cpp
}
case_listed_first_in_a_long_list() {
    # The match comes long before the end of the list: the check must still
    # read the rest rather than break the pipe to the words still coming.
    put src/CMakeLists.txt "add_library(x OBJECT a/b.cpp $(printf 'a/h%d.h ' $(seq 1 20000)))"
    put src/a/b.cpp ''
}
case_outside_the_checked_folders() {
    put docs/example.cpp ''
}

failures=0
# case | expected (pass/fail) | files the report names
cases=(
    "listed_in_its_folder|pass|"
    "listed_after_a_variable|pass|"
    "listed_by_the_top_level|pass|"
    "named_only_in_a_comment|fail|src/a/b.cpp"
    "same_name_in_another_folder|fail|tests/a/b.cpp"
    "a_new_file_not_yet_added|fail|bench/two.cpp"
    "listed_first_in_a_long_list|pass|"
    "outside_the_checked_folders|pass|"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name expected named <<<"$entry"
    repo=$work/$name
    git init -q "$repo"
    "case_$name"
    # shellcheck disable=SC2086 # the named paths are a word list
    judge_case "$name" "$expected" "$check" "$repo" line $named
done

[ "$failures" -eq 0 ]
