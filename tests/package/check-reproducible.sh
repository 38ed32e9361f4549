#!/usr/bin/env bash
# Packs the built tree twice and compares the packages byte for byte: the
# second run a clock second later, from another folder, in another time zone
# and locale, and with no SOURCE_DATE_EPOCH in either (the build supplies the
# changelog's date itself). Then every member of every package must carry
# debian/changelog's date, as dpkg-parsechangelog reads it.
#
#   check-reproducible.sh CPACK BUILD_DIR CHANGELOG
set -euo pipefail

cpack=$1
build=$2
changelog=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022
unset SOURCE_DATE_EPOCH

pack() {
    local out=$1
    shift
    if ! (cd "$work" && env "$@" "$cpack" --config "$build/CPackConfig.cmake" -B "$out") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        echo "FAIL: cpack did not build the packages"
        exit 1
    fi
}

start=$(date +%s)
pack "$work/first" TZ=UTC LC_ALL=C.UTF-8
while [ "$(date +%s)" = "$start" ]; do sleep 0.1; done
pack "$work/second/elsewhere" TZ=Asia/Shanghai LC_ALL=zh_CN.UTF-8

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# What a package holds, member by member, for a readable difference.
listing() {
    local deb=$1 dir
    dir=$(mktemp -d -p "$work")
    (cd "$dir" && ar x "$deb")
    echo "ar: $(ar tv "$deb" | tr '\n' ' ')"
    for member in "$dir"/*.tar*; do
        tar -tvf "$member" --full-time | sed "s|^|$(basename "$member"): |"
    done
}

epoch=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
shopt -s nullglob
debs=("$work"/first/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "cpack made no package"
for deb in "${debs[@]}"; do
    name=$(basename "$deb")
    other=$work/second/elsewhere/$name
    if [ ! -f "$other" ]; then
        fail "$name: made the first time only"
        continue
    fi
    if cmp -s "$deb" "$other"; then
        echo "same: $name"
    else
        fail "$name differs between the two runs"
        diff <(listing "$deb") <(listing "$other") | head -20 || true
    fi
    # Every member's time: the changelog's.
    while read -r when member; do
        [ "$when" = "$epoch" ] || fail "$name: $member dated $when, not the changelog's $epoch"
    done < <(listing "$deb" | awk '/^[a-z]+\.tar[.a-z]*: / { cmd = "date -d \"" $5 " " $6 "\" +%s"; cmd | getline t; close(cmd); print t, $NF }')
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the packages are reproducible"
