# shellcheck shell=bash
# Sourced by the tests of the check scripts: runs a check on one small
# repository and compares its verdict and its report with what the case
# expects. Counts failures in the caller's $failures.
#
#   judge_case NAME EXPECTED CHECK REPO MATCH [PATH...]
#     EXPECTED  pass or fail
#     MATCH     word: each PATH appears in the report as a word;
#               line: each PATH is a report line of its own, indented by two
judge_case() {
    local name=$1 expected=$2 check=$3 repo=$4 match=$5
    shift 5
    local status=0 verdict=pass problem="" path
    bash "$check" "$repo" >"$repo.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || verdict=fail
    if [ "$verdict" != "$expected" ]; then
        problem="expected $expected, got $verdict"
    else
        for path in "$@"; do
            if [ "$match" = line ]; then
                grep -qxF -- "  $path" "$repo.out" || problem="report does not name $path"
            else
                grep -qw -- "$path" "$repo.out" || problem="report does not name $path"
            fi
        done
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: $name: $problem"
        sed 's/^/    /' "$repo.out"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}
