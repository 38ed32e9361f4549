#!/usr/bin/env python3
"""clang-tidy over every file of a compilation database, in parallel, skipping
a file whose every input is as it was when clang-tidy last found nothing in
it.

A file's inputs are the clang-tidy binary, the .clang-tidy files that apply to
it, its compile command and header filter, and the content of every file its
preprocessing reads (the file, our headers, the system's and the generated
ones), as the compiler lists them. The work tree's own path counts as a name,
not as content, so a fresh clone elsewhere finds what an earlier one passed.
Only a pass is kept: a file with a finding or an error is analysed again on
every run, and its findings are printed every time.

    clang-tidy-cached.py -p DIR --root ROOT --header-filter REGEX [--jobs N]

The cache lives in $TK47_TIDY_CACHE, by default
${XDG_CACHE_HOME:-~/.cache}/tk47m/clang-tidy; TK47_TIDY_CACHE=off analyses
every file. Entries unused for 30 days are removed. Exit status: 0 when
clang-tidy passed every file, 1 otherwise, 2 on bad usage.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import threading
import time

FORMAT = b"tk47m clang-tidy cache 1\n"
KEEP_SECONDS = 30 * 24 * 3600


def cache_dir():
    chosen = os.environ.get("TK47_TIDY_CACHE")
    if chosen == "off":
        return None
    if chosen:
        return chosen
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "tk47m", "clang-tidy")


class Inputs:
    """Hashes of the inputs, each file read once however many units use it."""

    def __init__(self, root, tidy):
        self.root = os.path.realpath(root)
        self.rooted = re.compile(re.escape(self.root) + r"(?=/|$)")
        self.lock = threading.Lock()
        self.files = {}
        binary = os.path.realpath(shutil.which(tidy) or tidy)
        version = subprocess.run([tidy, "--version"], capture_output=True, check=True).stdout
        self.tool = hashlib.sha256(self.content(binary) + version).digest()

    def name(self, text):
        return self.rooted.sub("@ROOT@", text)

    def content(self, path):
        with self.lock:
            known = self.files.get(path)
        if known is None:
            digest = hashlib.sha256()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
            known = digest.digest()
            with self.lock:
                self.files[path] = known
        return known

    def configs(self, source):
        """Every .clang-tidy from the file's folder up: the nearest one
        applies, and it may inherit the ones above."""
        found = []
        folder = os.path.dirname(os.path.realpath(source))
        while True:
            candidate = os.path.join(folder, ".clang-tidy")
            if os.path.isfile(candidate):
                found.append(candidate)
            parent = os.path.dirname(folder)
            if parent == folder:
                return found
            folder = parent


def dependency_command(entry):
    """The unit's compile command, turned into one that lists what its
    preprocessing reads."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word in ("-c", "-MD", "-MMD") or word.startswith("-o"):
            continue
        else:
            kept.append(word)
    return kept + ["-M", "-MT", "unit"]


def dependencies(entry):
    """The files the unit's preprocessing reads, or None when the compiler
    cannot say (clang-tidy will then tell why)."""
    done = subprocess.run(dependency_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    text = done.stdout.replace("\\\n", " ")
    _, _, listed = text.partition(":")
    paths = [word.replace("\\ ", " ") for word in re.findall(r"(?:\\ |[^ \n])+", listed)]
    return [os.path.normpath(os.path.join(entry["directory"], p)) for p in paths]


def unit_key(inputs, entry, header_filter):
    deps = dependencies(entry)
    if deps is None:
        return None
    digest = hashlib.sha256(FORMAT)
    digest.update(inputs.tool)
    for config in inputs.configs(entry["file"]):
        digest.update(inputs.name(config).encode() + b"\0" + inputs.content(config))
    command = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    for word in [*command, entry["directory"], entry["file"]]:
        digest.update(inputs.name(word).encode() + b"\0")
    digest.update(inputs.name(header_filter).encode() + b"\0")
    # In the order of the names, which is the same in every work tree.
    for name, path in sorted((inputs.name(path), path) for path in set(deps)):
        digest.update(name.encode() + b"\0" + inputs.content(path))
    return digest.hexdigest()


def remember(cache, key, source):
    """Keeps a pass; a cache that cannot be written (read-only, full) only
    means the file is analysed again next time."""
    folder = os.path.join(cache, key[:2])
    temporary = os.path.join(folder, f".{key}.{os.getpid()}.{threading.get_ident()}")
    try:
        os.makedirs(folder, exist_ok=True)
        with open(temporary, "w") as f:
            f.write(source + "\n")
        os.replace(temporary, os.path.join(folder, key))
    except OSError:
        try:
            os.remove(temporary)
        except OSError:
            pass


def prune(cache):
    limit = time.time() - KEEP_SECONDS
    for folder, _, names in os.walk(cache):
        for name in names:
            path = os.path.join(folder, name)
            try:
                if os.stat(path).st_mtime < limit:
                    os.remove(path)
            except OSError:
                pass


def order(entries):
    # Longest first, so that no long file starts last beside an idle core;
    # GoogleTest's macros make a test file cost the path analysis about three
    # times a source file of its size.
    return sorted(entries, key=lambda e: os.path.getsize(e["file"]) * (3 if "/tests/" in e["file"] else 1), reverse=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-p", dest="database", required=True, help="folder of compile_commands.json")
    parser.add_argument("--root", required=True, help="the work tree")
    parser.add_argument("--header-filter", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--clang-tidy", dest="tidy", default="clang-tidy")
    args = parser.parse_args()

    with open(os.path.join(args.database, "compile_commands.json")) as f:
        entries = order(json.load(f))
    cache = cache_dir()
    inputs = Inputs(args.root, args.tidy)
    printing = threading.Lock()

    def analyse(entry):
        key = None
        if cache:
            try:
                key = unit_key(inputs, entry, args.header_filter)
            except OSError:
                pass  # an input that cannot be read: analysed, not kept
        if key is not None:
            kept = os.path.join(cache, key[:2], key)
            if os.path.isfile(kept):
                try:
                    os.utime(kept)  # still in use: not pruned
                except OSError:
                    pass
                return "kept"
        done = subprocess.run(
            [args.tidy, "-p", args.database, "--quiet", f"--header-filter={args.header_filter}", entry["file"]],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        with printing:
            sys.stdout.write(done.stdout)
            sys.stdout.flush()
        passed = done.returncode == 0 and not re.search(r"(warning|error):", done.stdout)
        if passed and key is not None:
            remember(cache, key, inputs.name(entry["file"]))
        return "passed" if passed else "failed"

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(analyse, entries))
    if cache:
        prune(cache)
    kept = results.count("kept")
    failed = results.count("failed")
    where = f"cache {cache}" if cache else "no cache"
    print(f"clang-tidy: {len(results) - kept} of {len(results)} files analysed, {kept} unchanged since a pass ({where})")
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, subprocess.CalledProcessError, ValueError) as error:
        print(f"clang-tidy-cached.py: {error}", file=sys.stderr)
        sys.exit(2)
