#!/usr/bin/env bash
# Builds the Debian source package and, with dpkg-buildpackage, the two
# binary packages from a clean tree: the tracked files as they are in the
# working tree (a new file once it is added), exported into a temporary
# folder. Then checks them: lintian on the source package and on the binary
# packages (no error, no warning), the package checks of the test suite
# (tests/package/check-package.sh), and that cpack, run on the same build,
# makes packages with the same files and control fields. With --twice it
# builds a second time from a copy at another path, a clock second later,
# and compares every package byte for byte. The packages go to OUT_DIR.
#
#   bash scripts/deb-build.sh [--twice] [OUT_DIR]     (default: build-deb)
#
# A build takes a full compile of the programs (about a minute on six
# cores), so it is not among the default tests: configure with
# -DTK47_DEB_BUILD_TEST=ON for the test debian_package_builds_twice_alike.
set -euo pipefail
cd "$(dirname "$0")/.."
twice=false
if [ "${1:-}" = --twice ]; then
    twice=true
    shift
fi
out=$(realpath -m "${1:-build-deb}")
jobs=${JOBS:-$(nproc)}
bash scripts/install-deps.sh --with-tests

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
# The tracked files as they are now: a commit of the working tree (stash
# create makes one without touching the tree, the index or the stash list;
# nothing when there is no change).
tree_commit=$(git stash create)
tree_commit=${tree_commit:-HEAD}

failures=0
fail() {
    echo "deb-build: FAIL: $*"
    failures=$((failures + 1))
}

# build_in DIR: the source package and the binary packages in DIR.
build_in() {
    local dir=$1 tree=$1/tk47m-console-$version
    mkdir -p "$tree"
    git archive "$tree_commit" | tar -x -C "$tree"
    echo "deb-build: building in $tree"
    if ! (cd "$tree" && dpkg-buildpackage -us -uc -S -d && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
        >"$dir/build.log" 2>&1; then
        tail -n 40 "$dir/build.log"
        echo "deb-build: dpkg-buildpackage failed (log above)" >&2
        exit 1
    fi
}

# lint WHAT FILE: lintian as Debian's archive runs it, no error or warning.
lint() {
    local status=0
    lintian --display-info --fail-on error,warning --tag-display-limit 0 "$2" >"$work/lintian.log" 2>&1 || status=$?
    grep -E '^[EWI]: ' "$work/lintian.log" | sed 's/^/    lintian: /' || true
    [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in the $1 (exit status $status)"
}

# The packages' files and control fields, but for what the two tools may
# tell apart: the size (stripped by each its own way), the Source field
# debhelper adds, the order of the fields and of the relations in Depends
# (debhelper puts the libraries' first, cpack its own), the top folder's
# entry.
summary() {
    dpkg-deb -f "$1" | grep -vE '^(Installed-Size|Source|Depends):|^$' | sort
    echo "Depends: $(dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//' | sort | paste -sd, -)"
    dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $6 }'
}

first=$work/first
build_in "$first"
lint "source package" "$first/tk47m-console_${version}.dsc"
lint "binary packages" "$first/tk47m-console_${version}_$(dpkg --print-architecture).changes"
bash tests/package/check-package.sh --debs "$first" "$version" 1 | sed 's/^/    /' || fail "the package checks fail"

# cpack on the same build: the same packages.
build=$first/tk47m-console-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
(umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$work/cpack") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack did not build the packages"
}
for deb in "$work"/cpack/*.deb; do
    name=$(basename "$deb")
    if [ ! -f "$first/$name" ]; then
        fail "cpack makes $name, dpkg-buildpackage does not"
    elif ! diff <(summary "$first/$name") <(summary "$deb") >"$work/summary.diff"; then
        fail "$name: dpkg-buildpackage's and cpack's differ:"
        sed 's/^/    /' "$work/summary.diff"
    else
        echo "deb-build: $name has the same files and fields from cpack"
    fi
done

if $twice; then
    start=$(date +%s)
    while [ "$(date +%s)" = "$start" ]; do sleep 0.1; done
    second=$work/second/elsewhere
    build_in "$second"
    for deb in "$first"/*.deb; do
        name=$(basename "$deb")
        if cmp -s "$deb" "$second/$name"; then
            echo "deb-build: $name: the two builds are byte for byte alike"
        else
            fail "$name differs between the two builds"
        fi
    done
fi

mkdir -p "$out"
cp "$first"/*.deb "$first"/*.dsc "$first"/*.tar.* "$first"/*.changes "$first"/*.buildinfo "$out"/
if [ "$failures" -gt 0 ]; then
    echo "deb-build: $failures check(s) failed"
    exit 1
fi
echo "deb-build: packages in $out:"
ls "$out"
