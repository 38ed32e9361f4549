#!/usr/bin/env bash
# Builds the Debian packages: tk47m (the command-line tool) and
# tk47m-console (the window and the simulator). A Release build in
# build-package (or BUILD_DIR) with the hardening flags of dpkg-buildflags
# and the manual pages (help2man), then CPack, which takes each package's
# dependencies from the libraries its programs link (dpkg-shlibdeps, from
# dpkg-dev, which build-essential brings). Prints the paths of the .deb files.
# Two runs on one tree make the same bytes, wherever the tree is: the
# programs hold no folder names (TK47_REPRODUCIBLE) and every file carries
# the date of debian/changelog's newest entry (or SOURCE_DATE_EPOCH).
# scripts/deb-build.sh builds the same packages with dpkg-buildpackage.
#
#   bash scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK47_BUILD_TESTS=OFF -DTK47_REPRODUCIBLE=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/package/*.deb
# cpack makes the packages' folders under the umask it runs with.
umask 022
cpack --config "$build/CPackConfig.cmake" -B "$build/package"

shopt -s nullglob
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 2 ]; then
    echo "package.sh: expected two .deb files in $build/package, found ${#debs[@]}" >&2
    exit 1
fi
echo
for deb in "${debs[@]}"; do
    echo "package.sh: built $(realpath "$deb")"
done
echo "Install both with:  sudo apt-get install $(realpath "${debs[@]}" | tr '\n' ' ')"
