#!/usr/bin/env bash
# Fails when two tracked paths differ only in letter case. On a file system
# that ignores case (Windows, macOS) such paths are one file, so a clone
# there silently loses one of them. Folders count too: src/App/x and
# src/app/y clash through their folders.
#
#   bash scripts/check-paths.sh [REPO_DIR]     (default: this project)
set -euo pipefail

repo=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# Every tracked file and every folder above it, once each; then the paths
# grouped by their lower-case form, printing groups of more than one.
clashes=$(git -C "$repo" -c core.quotepath=off ls-files |
    awk -F/ '{
            path = $1; seen[path] = 1
            for (i = 2; i <= NF; i++) { path = path "/" $i; seen[path] = 1 }
        }
        END {
            for (path in seen) {
                key = tolower(path)
                group[key] = (key in group) ? group[key] " " path : path
                count[key]++
            }
            for (key in group) if (count[key] > 1) print group[key]
        }' | sort)

if [ -n "$clashes" ]; then
    echo "check-paths: these paths differ only in case; rename one of each group:" >&2
    while read -r line; do echo "  $line" >&2; done <<<"$clashes"
    exit 1
fi
echo "check-paths: no two tracked paths differ only in case"
