#!/usr/bin/env bash
# Builds the Debian packages from a configured and built tree, unpacks them
# into a temporary folder (nothing is installed) and checks what a user would
# get: the two packages and which files each holds, the desktop entry, the
# manual pages, each package's dependencies, the documentation without
# references to files it lacks, that the unpacked programs run, and what
# lintian says (no error, no warning, no missing hardening).
#
#   check-package.sh CPACK BUILD_DIR VERSION SHIPPING(0|1)
#   check-package.sh --debs DIR VERSION 1     (packages built already, such
#                                             as dpkg-buildpackage's)
#
# SHIPPING is 0 for a build that makes no package as shipped (sanitizers on,
# or no manual pages or hardening flags): the manual pages and lintian are
# then not looked at.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$1" = --debs ]; then
    mkdir "$work/out"
    cp "$2"/*.deb "$work/out/"
    # The debug symbols debhelper makes beside them are not checked here.
    rm -f "$work"/out/*-dbgsym_*.deb
else
    cpack=$1
    build=$2
    # The packages' folders are made with the umask cpack runs under: a
    # package is built under 022, as Debian's tools build theirs.
    umask 022
    if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        echo "FAIL: cpack did not build the packages"
        exit 1
    fi
fi
version=$3
shipping=$4

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The packages; each one's files (path|kind, kind exe: runnable program,
# file: plain file) and the libraries its programs may not and must link, by
# package name. Read through declare -n below.
packages=(tk47m tk47m-console)
# shellcheck disable=SC2034
{
layout_tk47m=(
    "usr/bin/tk47m|exe"
    "usr/share/man/man1/tk47m.1.gz|file"
    "usr/share/doc/tk47m/README.md|file"
    "usr/share/doc/tk47m/copyright|file"
    "usr/share/doc/tk47m/changelog.gz|file"
    "usr/lib/systemd/system/tk47m.service|file"
    "etc/tk47m/serve.toml|file"
)
layout_tk47m_console=(
    "usr/bin/tk47m-console|exe"
    "usr/bin/tk47m-sim|exe"
    "usr/share/man/man1/tk47m-console.1.gz|file"
    "usr/share/man/man1/tk47m-sim.1.gz|file"
    "usr/share/applications/tk47m-console.desktop|file"
    "usr/share/icons/hicolor/scalable/apps/tk47m-console.svg|file"
    "usr/share/doc/tk47m-console/README.md|file"
    "usr/share/doc/tk47m-console/copyright|file"
    "usr/share/doc/tk47m-console/changelog.gz|file"
)
forbidden_tk47m="libqt6gui6 libqt6widgets6"
# Top folders a package may put files in: the service's example
# configuration is the tool's one file in /etc.
tops_tk47m="usr etc"
tops_tk47m_console="usr"
required_tk47m="libqt6core6 libqt6serialport6 libqt6network6 libc6 adduser libmosquitto1"
forbidden_tk47m_console=""
required_tk47m_console="libqt6widgets6 libqt6charts6 libqt6serialport6 libqt6network6 libc6 qt6-translations-l10n"
}

shopt -s nullglob
debs=("$work"/out/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq ${#packages[@]} ] || fail "expected ${#packages[@]} packages, cpack made ${#debs[@]}: ${debs[*]##*/}"

root=$work/root
for package in "${packages[@]}"; do
    deb=$work/out/${package}_${version}_$(dpkg --print-architecture).deb
    if [ ! -f "$deb" ]; then
        fail "no package $(basename "$deb")"
        continue
    fi
    echo "package: $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package: version is $(dpkg-deb -f "$deb" Version), not $version"
    # Each package unpacked on its own: its files are its own.
    dpkg-deb -x "$deb" "$work/$package"
    dpkg-deb -x "$deb" "$root"
    name=${package//-/_}
    declare -n layout="layout_$name" forbidden="forbidden_$name" required="required_$name" tops="tops_$name"
    outside=$(cd "$work/$package" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||' | grep -vxF -f <(tr ' ' '\n' <<<"$tops") || true)
    [ -z "$outside" ] || fail "$package: files outside /${tops// /, /}: $outside"
    # Whatever it puts in /etc is the administrator's: a conffile each.
    while read -r conf; do
        dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qxF "/$conf" || fail "$package: /$conf is not a conffile"
    done < <(cd "$work/$package" && find etc -type f 2>/dev/null || true)
    for entry in "${layout[@]}"; do
        IFS='|' read -r path kind <<<"$entry"
        [[ $shipping = 1 || $path != */man/* ]] || continue
        if [ ! -f "$work/$package/$path" ]; then
            fail "$package: missing /$path"
        elif [ "$kind" = exe ] && [ ! -x "$work/$package/$path" ]; then
            fail "$package: /$path is not executable"
        fi
    done
    # Every program has its manual page, compressed.
    for program in "$work/$package"/usr/bin/*; do
        [ "$shipping" = 1 ] || break
        page=$work/$package/usr/share/man/man1/$(basename "$program").1.gz
        if ! gzip -t "$page" 2>/dev/null; then
            fail "$package: $(basename "$program") has no compressed manual page"
        elif ! man -l "$page" 2>/dev/null | grep -q -- '--help'; then
            fail "$package: the manual page of $(basename "$program") does not show its options"
        fi
    done
    # The dependencies come from the linked libraries.
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in $required; do
        [[ $depends == *"$library"* ]] || fail "$package: Depends lacks $library: $depends"
    done
    for library in $forbidden; do
        [[ $depends != *"$library"* ]] || fail "$package: Depends names $library, which it does not need: $depends"
    done
    # The README speaks of what is installed: every path it names in
    # backquotes or links to (a folder of the source tree, a picture) is there.
    readme=$work/$package/usr/share/doc/$package/README.md
    if [ -f "$readme" ]; then
        while read -r link; do
            [ -e "$(dirname "$readme")/$link" ] || fail "$package: README links to $link, which is not in the package"
        done < <(grep -oE '\]\([^)#]+\)' "$readme" | sed 's/^](//; s/)$//' | grep -v '://' || true)
        for word in scripts/ bench/ build/ src/ tests/ sim/ README.md; do
            ! grep -qF -- "$word" "$readme" || fail "$package: README names $word, which is not installed"
        done
    fi
    unset -n layout forbidden required tops
done

# Installed programs find the system's libraries by themselves; a search path
# relative to the program ($ORIGIN) would point into /usr/bin and /usr/lib.
for program in "$root"/usr/bin/*; do
    if readelf -d "$program" | grep -qE 'R(UN)?PATH'; then
        fail "$(basename "$program") carries a library search path: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
    fi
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
    # The menu names it in both of the window's languages.
    grep -qx 'Name=TK47M-V Console' "$desktop" || fail "the desktop entry has no English Name="
    grep -qx 'Name\[zh_CN\]=TK47M-V 调试软件' "$desktop" || fail "the desktop entry has no Name[zh_CN]="
fi

svg=$root/usr/share/icons/hicolor/scalable/apps/tk47m-console.svg
[ ! -f "$svg" ] || grep -q '<svg' "$svg" || fail "the icon is not an SVG picture"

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

tk47m=$root/usr/bin/tk47m
if [ -x "$tk47m" ]; then
    out=$(run "$tk47m" --version 2>&1) || fail "tk47m --version failed: $out"
    [ "$out" = "tk47m $version" ] || fail "tk47m --version said '$out', not 'tk47m $version'"
    # The example configuration is one the service takes.
    out=$(run "$tk47m" serve --check "$root/etc/tk47m/serve.toml" 2>&1) || fail "tk47m serve --check refuses the example configuration: $out"
    # Installed, not enabled: no link into a target's wants.
    [ ! -e "$root/etc/systemd" ] || fail "the package enables a systemd unit: $(find "$root/etc/systemd")"
fi

# lintian, as Debian's archive would run it: no error and no warning, and
# none of the hardening tags, which it reports only as information.
if [ "$shipping" != 1 ]; then
    echo "not a shipping build (sanitizers on, or no manual pages or hardening flags): manual pages and lintian not checked"
elif command -v lintian >/dev/null; then
    status=0
    lintian --display-info --fail-on error,warning --tag-display-limit 0 "$work"/out/*.deb >"$work/lintian.log" 2>&1 || status=$?
    grep -E '^[EWI]: ' "$work/lintian.log" | sed 's/^/    lintian: /' || true
    [ "$status" -eq 0 ] || fail "lintian finds errors or warnings (exit status $status)"
    ! grep -qE '^[EWI]: .*hardening-' "$work/lintian.log" || fail "lintian finds programs built without hardening"
else
    fail "lintian is missing (bash scripts/install-deps.sh --with-tests)"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
