#!/usr/bin/env bash
# Fails when a .cpp file under src, tests, sim, fuzz or bench is named by no
# CMakeLists.txt. The build lists its sources one by one, so a new file that
# nobody listed would otherwise sit in the tree uncompiled and its tests
# would silently never run.
#
# A file counts as named when a CMakeLists.txt in its folder or one above
# mentions it by its path from that folder (a comment does not count), e.g.
# src/serial/cComm.cpp as serial/cComm.cpp in src/CMakeLists.txt.
#
#   bash scripts/check-sources.sh [REPO_DIR]     (default: this project)
set -euo pipefail

repo=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$repo"

# Tracked files and new ones not yet added, but nothing git ignores (the
# build folders).
missing=()
while IFS= read -r file; do
    [ -f "$file" ] || continue # deleted in the work tree
    named=0
    dir=$(dirname "$file")
    while :; do
        if [ -f "$dir/CMakeLists.txt" ]; then
            rel=${file#"$dir"/}
            [ "$dir" = . ] && rel=$file
            # Words of the file, comments dropped; a ${VAR}/ before the path
            # (CMAKE_CURRENT_SOURCE_DIR) is allowed.
            # grep reads to the end (no -q): quitting at the first match
            # would end sed with SIGPIPE, which pipefail takes for a miss.
            if sed -e 's/#.*//' "$dir/CMakeLists.txt" | tr -s ' \t()"' '\n' |
                sed -e 's|^\${[A-Za-z_]*}/||' | grep -Fx -- "$rel" >/dev/null; then
                named=1
                break
            fi
        fi
        [ "$dir" = . ] && break
        dir=$(dirname "$dir")
    done
    [ $named -eq 1 ] || missing+=("$file")
done < <(git -c core.quotepath=off ls-files --cached --others --exclude-standard -- \
    'src/*.cpp' 'tests/*.cpp' 'sim/*.cpp' 'fuzz/*.cpp' 'bench/*.cpp' | sort -u)

if [ ${#missing[@]} -gt 0 ]; then
    echo "check-sources: no CMakeLists.txt names these files; list each in its folder's target:" >&2
    for file in "${missing[@]}"; do echo "  $file" >&2; done
    exit 1
fi
echo "check-sources: every source file is listed in a CMakeLists.txt"
