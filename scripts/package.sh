#!/usr/bin/env bash
# Builds the Debian package of the console and its tools: a Release build in
# build-package (or BUILD_DIR), then CPack, which takes the package's
# dependencies from the libraries the programs link (dpkg-shlibdeps, from
# dpkg-dev, which build-essential brings). Prints the path of the .deb.
#
#   bash scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK47_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/package/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build/package"

shopt -s nullglob
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "package.sh: expected one .deb in $build/package, found ${#debs[@]}" >&2
    exit 1
fi
deb=$(realpath "${debs[0]}")
echo
echo "package.sh: built $deb"
echo "Install it with:  sudo apt-get install $deb"
