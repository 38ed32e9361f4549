#!/usr/bin/env python3
"""Fails when the files of one source folder include each other in a cycle.

A file pair (X.h with X.cpp) counts as one unit: X.cpp including Y.h and
Y.cpp including X.h ties X and Y together as surely as two headers would,
and it is what makes a window unbuildable, or untestable, without the other.
Only includes of the folder's own files count ("console/Y.h" for the folder
src/console, or "Y.h").

    python3 scripts/check-include-cycles.py src/console [more folders]

Exit status 0 without a cycle, 1 with one (each printed as a chain), 2 on a
usage error.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def units(folder: Path) -> dict[str, set[str]]:
    """Each unit of the folder with the units it includes."""
    graph: dict[str, set[str]] = {}
    for path in sorted(folder.iterdir()):
        if path.suffix not in (".h", ".cpp"):
            continue
        edges = graph.setdefault(path.stem, set())
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = Path(name)
            if target.parent.name not in ("", folder.name):
                continue
            if (folder / target.name).is_file() and target.stem != path.stem:
                edges.add(target.stem)
    return graph


def cycles(graph: dict[str, set[str]]) -> list[list[str]]:
    """One chain through each strongly connected group of two or more units."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    on_stack: set[str] = set()
    found: list[list[str]] = []

    def visit(unit: str) -> None:
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(graph.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] != index[unit]:
            return
        group = []
        while True:
            member = stack.pop()
            on_stack.discard(member)
            group.append(member)
            if member == unit:
                break
        if len(group) > 1:
            found.append(chain(graph, set(group)))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return found


def chain(graph: dict[str, set[str]], group: set[str]) -> list[str]:
    """A closed walk inside the group, from its first unit back to it."""
    start = min(group)
    path = [start]
    seen = {start}
    while True:
        nexts = sorted(u for u in graph[path[-1]] if u in group)
        step = next((u for u in nexts if u == start and len(path) > 1), None)
        if step is None:
            step = next((u for u in nexts if u not in seen), nexts[0])
        path.append(step)
        if step in seen:
            return path[path.index(step):]
        seen.add(step)


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for arg in sys.argv[1:]:
        folder = Path(arg)
        if not folder.is_dir():
            print(f"{arg}: not a folder", file=sys.stderr)
            return 2
        for found in cycles(units(folder)):
            print(f"{arg}: include cycle: {' -> '.join(found)}")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
