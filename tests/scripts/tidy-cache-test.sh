#!/usr/bin/env bash
# scripts/clang-tidy-cached.py on a project of three files: which runs analyse
# a file again, which take it as passed before, and that a finding is printed
# on every run.
#
#   bash tests/scripts/tidy-cache-test.sh PATH/TO/clang-tidy-cached.py
set -euo pipefail

script=$1
work=$(mktemp -d)
# A second work tree whose path sorts after /usr, where the first's sorts
# before: the system headers' place among a file's inputs differs.
elsewhere=$(mktemp -d -p /var/tmp)
trap 'rm -rf "$work" "$elsewhere"' EXIT
export TK47_TIDY_CACHE=$work/cache

# clang-tidy itself, with each file it is given written to a list.
mkdir -p "$work/bin"
cat >"$work/bin/clang-tidy" <<TOOL
#!/usr/bin/env bash
[ "\$1" = --version ] || echo "\${@: -1}" >>"$work/analysed"
exec clang-tidy "\$@"
TOOL
chmod +x "$work/bin/clang-tidy"

make_project() {
    local root=$1
    mkdir -p "$root/src"
    printf '%s\n' "Checks: '-*,misc-redundant-expression'" "WarningsAsErrors: '*'" >"$root/.clang-tidy"
    printf '%s\n' '#pragma once' 'inline int Twice(int x) { return x + x; }' >"$root/src/twice.h"
    printf '%s\n' '#include "twice.h"' '#include <climits>' 'int Four() { return Twice(2) + CHAR_BIT - 8; }' >"$root/src/four.cpp"
    printf '%s\n' 'int Same(int x) { return x - x; }' >"$root/src/same.cpp"
    printf '%s\n' 'int One() { return 1; }' >"$root/src/one.cpp"
    python3 - "$root" <<'PY'
import json, sys
root = sys.argv[1]
json.dump([{"directory": root, "file": f"{root}/src/{name}.cpp",
            "command": f"clang++ -std=c++17 -o {name}.o -c {root}/src/{name}.cpp"}
           for name in ("four", "same", "one")], open(f"{root}/compile_commands.json", "w"))
PY
}

failures=0
# Runs the script on ROOT; checks its exit status and the files clang-tidy was
# given (sorted names), and that the redundant expression is reported.
expect_run() {
    local name=$1 root=$2 status=$3 analysed=$4
    : >"$work/analysed"
    local got=0
    python3 "$script" -p "$root" --root "$root" --header-filter="^$root/src/" --jobs 2 \
        --clang-tidy "$work/bin/clang-tidy" >"$work/out" 2>&1 || got=$?
    local files
    files=$(xargs -r -n 1 basename <"$work/analysed" | sort | xargs)
    if [ "$got" != "$status" ] || [ "$files" != "$analysed" ]; then
        echo "FAIL $name: exit $got (expected $status), analysed '$files' (expected '$analysed')"
        cat "$work/out"
        failures=$((failures + 1))
    elif ! grep -q "same.cpp:1:.*misc-redundant-expression" "$work/out"; then
        echo "FAIL $name: the finding in same.cpp is not printed"
        cat "$work/out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

first=$work/first
make_project "$first"
expect_run "first run: every file" "$first" 1 "four.cpp one.cpp same.cpp"
expect_run "again: only the file with a finding" "$first" 1 "same.cpp"
printf '%s\n' '// a comment is an input too: it could be a NOLINT' >>"$first/src/twice.h"
expect_run "a header changed: the file that includes it" "$first" 1 "four.cpp same.cpp"
printf '%s\n' 'int Two() { return 2; }' >>"$first/src/one.cpp"
expect_run "a file changed: that file" "$first" 1 "one.cpp same.cpp"
sed -i "s/-std=c++17/-std=c++20/g" "$first/compile_commands.json"
expect_run "the compile commands changed: every file" "$first" 1 "four.cpp one.cpp same.cpp"
printf '%s\n' "HeaderFilterRegex: 'src'" >>"$first/.clang-tidy"
expect_run "the checks' file changed: every file" "$first" 1 "four.cpp one.cpp same.cpp"

echo "# another build of the tool" >>"$work/bin/clang-tidy"
expect_run "clang-tidy changed: every file" "$first" 1 "four.cpp one.cpp same.cpp"

# A clone elsewhere, as CI makes one, with the first project's current files.
second=$elsewhere/second
cp -r "$first" "$second"
python3 - "$first" "$second" <<'PY'
import sys
first, second = sys.argv[1:]
path = f"{second}/compile_commands.json"
text = open(path).read().replace(first, second)
open(path, "w").write(text)
PY
expect_run "another work tree with the same files: only the finding" "$second" 1 "same.cpp"

TK47_TIDY_CACHE=off expect_run "cache off: every file" "$second" 1 "four.cpp one.cpp same.cpp"
: >"$work/not-a-folder"
TK47_TIDY_CACHE=$work/not-a-folder expect_run "a cache that cannot be written: every file, as without" \
    "$second" 1 "four.cpp one.cpp same.cpp"

printf '%s\n' 'int Same(int x) { return x; }' >"$second/src/same.cpp"
expect_run_clean() {
    : >"$work/analysed"
    local got=0
    python3 "$script" -p "$second" --root "$second" --header-filter="^$second/src/" --jobs 2 \
        --clang-tidy "$work/bin/clang-tidy" >"$work/out" 2>&1 || got=$?
    if [ "$got" != 0 ] || [ "$(xargs -r -n 1 basename <"$work/analysed" | xargs)" != "$1" ]; then
        echo "FAIL $2: exit $got, analysed '$(xargs <"$work/analysed")'"
        cat "$work/out"
        failures=$((failures + 1))
    else
        echo "ok   $2"
    fi
}
expect_run_clean "same.cpp" "the finding mended: analysed, passes"
expect_run_clean "" "then nothing is left to analyse"

[ "$failures" -eq 0 ]
