#!/usr/bin/env python3
"""Runs clang's thread-safety analysis over the source files of the given
areas, with the include folders and definitions the build gave each file (the
build folder's compile_commands.json). Clang only parses and analyses
(-fsyntax-only): no code is generated, so the check costs a fraction of a
build. Every finding is an error.

    python3 scripts/check-thread-safety.py [--jobs N] BUILD_DIR AREA...
    python3 scripts/check-thread-safety.py build/debug ZiVir/rtl ZiVir/xmlrpc
    python3 scripts/check-thread-safety.py build/debug ZiVir/rtl/log/GoLogger.cpp

An area is a folder (the source files below it) or one source file. --jobs
runs that many clang processes at once (default: one per processor).

Exit 0 when clang finds nothing, 1 on a finding (its report printed), 77 when
clang is not installed (scripts/install-deps.sh installs it).
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ANALYSIS = ["-fsyntax-only", "-Wthread-safety", "-Werror"]


def clang_arguments(clang, entry):
    """The build's command for the entry, with clang as the compiler, no output
    and no warning options of the build: they are GCC's, and the check reports
    only what the analysis finds."""
    if "arguments" in entry:
        words = list(entry["arguments"])
    else:
        words = shlex.split(entry["command"])
    kept = [clang]
    i = 1
    while i < len(words):
        word = words[i]
        if word == "-o":
            i += 2
            continue
        if word == "-c" or word == entry["file"] or word.startswith("-W"):
            i += 1
            continue
        kept.append(word)
        i += 1
    return kept + ANALYSIS + [entry["file"]]


def analyse(clang, entry):
    result = subprocess.run(
        clang_arguments(clang, entry), cwd=entry["directory"], capture_output=True, text=True, check=False
    )
    return entry["file"], result.returncode, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("build_dir")
    parser.add_argument("areas", nargs="+")
    args = parser.parse_args()
    clang = shutil.which("clang++")
    if clang is None:
        print("clang++ is not installed")
        return 77
    # A folder stands for the files below it; a file for itself.
    areas = [os.path.join(ROOT, area.rstrip("/")) for area in args.areas]
    areas = [area + os.sep if os.path.isdir(area) else area for area in areas]
    with open(os.path.join(os.path.abspath(args.build_dir), "compile_commands.json"), encoding="utf-8") as commands:
        entries = [e for e in json.load(commands) if any(e["file"].startswith(area) for area in areas)]
    if not entries:
        print("no source files of", " ".join(args.areas), "in", args.build_dir)
        return 2

    with ThreadPoolExecutor(max_workers=max(args.jobs, 1)) as pool:
        results = list(pool.map(lambda entry: analyse(clang, entry), entries))
    failed = [(path, output) for path, code, output in results if code != 0]
    for path, output in failed:
        print(os.path.relpath(path, ROOT))
        print(output)
    print(f"{len(entries)} files analysed, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
