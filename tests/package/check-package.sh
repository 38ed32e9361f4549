#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, unpacks it into
# a temporary folder (nothing is installed) and checks what a user would get:
# the files and where they land, the desktop entry, the dependencies, and
# that the unpacked programs run.
#
#   check-package.sh CPACK BUILD_DIR VERSION WITH_CLI(0|1)
set -euo pipefail

cpack=$1
build=$2
version=$3
with_cli=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack did not build the package"
    exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
    echo "FAIL: expected one .deb, cpack made ${#debs[@]}"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version), not $version"

root=$work/root
dpkg-deb -x "$deb" "$root"

# Everything lands under /usr, nothing elsewhere on the system.
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# Path in the package | kind (exe: runnable program, file: plain file)
layout=(
    "usr/bin/tk47m-console|exe"
    "usr/bin/tk47m-sim|exe"
    "usr/share/applications/tk47m-console.desktop|file"
    "usr/share/icons/hicolor/scalable/apps/tk47m-console.svg|file"
    "usr/share/doc/tk47m-console/README.md|file"
)
if [ "$with_cli" = 1 ]; then layout+=("usr/bin/tk47m|exe"); fi
for entry in "${layout[@]}"; do
    IFS='|' read -r path kind <<<"$entry"
    if [ ! -f "$root/$path" ]; then
        fail "missing /$path"
    elif [ "$kind" = exe ] && [ ! -x "$root/$path" ]; then
        fail "/$path is not executable"
    fi
done

# Installed programs find the system's libraries by themselves; a search path
# relative to the program ($ORIGIN) would point into /usr/bin and /usr/lib.
for program in "$root"/usr/bin/*; do
    if readelf -d "$program" | grep -qE 'R(UN)?PATH'; then
        fail "$(basename "$program") carries a library search path: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
    fi
done

# The dependencies come from the linked libraries, so Qt's must be there.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6serialport6 libc6; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

desktop=$root/usr/share/applications/tk47m-console.desktop
if [ -f "$desktop" ]; then
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" >"$work/validate.log" 2>&1 || {
            cat "$work/validate.log"
            fail "desktop-file-validate rejects the desktop entry"
        }
    else
        fail "desktop-file-validate is missing (bash scripts/install-deps.sh --with-tests)"
    fi
    # The entry starts a program of the package and shows its icon.
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$root/usr/bin/$exec_program" ] || fail "Exec=$exec_program is not a program of the package"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon has no icon in the package"
fi

svg=$root/usr/share/icons/hicolor/scalable/apps/tk47m-console.svg
[ ! -f "$svg" ] || grep -q '<svg' "$svg" || fail "the icon is not an SVG picture"

# Pictures the README shows must sit beside it, at the paths its links use.
readme=$root/usr/share/doc/tk47m-console/README.md
if [ -f "$readme" ]; then
    while read -r picture; do
        [ -f "$(dirname "$readme")/$picture" ] || fail "README shows $picture, which is not in the package"
    done < <(grep -oE '\]\([^)]+\.png\)' "$readme" | sed 's/^](//; s/)$//')
fi

# The unpacked programs run, without a display: no DISPLAY and no platform.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"
}
console=$root/usr/bin/tk47m-console
if [ -x "$console" ]; then
    out=$(run "$console" --version 2>&1) || fail "tk47m-console --version failed: $out"
    [ "$out" = "tk47m-console $version" ] || fail "tk47m-console --version said '$out', not 'tk47m-console $version'"
    out=$(run "$console" --help 2>&1) || fail "tk47m-console --help failed: $out"
    [[ $out == *--version* ]] || fail "tk47m-console --help does not list --version: $out"
fi
sim=$root/usr/bin/tk47m-sim
if [ -x "$sim" ]; then
    out=$(run "$sim" --help 2>&1) || fail "tk47m-sim --help failed: $out"
    [[ $out == *--baud* ]] || fail "tk47m-sim --help does not list --baud: $out"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
