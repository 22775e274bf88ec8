#!/usr/bin/env python3
"""Prints the circles of the include graph of the source folders.

A unit is a header and its source file together (GoLogger.h and GoLogger.cpp):
a source file that calls into another unit includes that unit's header, so a
call that runs back up shows as an include here. Each circle is printed as the
units it joins, with the includes that tie them.

    python3 scripts/include-circles.py            # every circle
    python3 scripts/include-circles.py --check    # exit 1 on a circle not allowed

The only circle allowed is the thread and its thread manager (a registry of
live threads that each thread joins and leaves).
"""
import os
import re
import sys

SOURCE_FOLDERS = ["platform", "ZiVir", "common", "encryption", "VaultionproMobile"]
ALLOWED = [{"ZiVir/rtl/GoThread", "ZiVir/rtl/GoThreadManager"}]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units(top):
    found = {}
    for folder in SOURCE_FOLDERS:
        for root, _, files in os.walk(os.path.join(top, folder)):
            for name in files:
                stem, ext = os.path.splitext(name)
                if ext not in (".h", ".hpp", ".cpp", ".cc"):
                    continue
                path = os.path.relpath(os.path.join(root, name), top)
                found.setdefault(os.path.splitext(path)[0], []).append(path)
    return found


def graph(top, found):
    edges = {unit: {} for unit in found}
    for unit, paths in found.items():
        for path in paths:
            with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                other = os.path.splitext(os.path.normpath(target))[0]
                if other not in found:
                    # A header named relative to the including file.
                    other = os.path.splitext(os.path.normpath(os.path.join(os.path.dirname(path), target)))[0]
                if other in found and other != unit:
                    edges[unit].setdefault(other, []).append(path)
    return edges


def circles(edges):
    """Tarjan's strongly connected components, iteratively."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    check = "--check" in sys.argv[1:]
    edges = graph(top, units(top))
    found = circles(edges)
    bad = 0
    for component in found:
        allowed = set(component) in ALLOWED
        bad += 0 if allowed else 1
        print(("allowed circle: " if allowed else "circle: ") + ", ".join(component))
        members = set(component)
        for unit in component:
            for other in sorted(edges[unit]):
                if other in members:
                    print(f"  {unit} -> {other}  ({', '.join(sorted(set(edges[unit][other])))})")
    if not found:
        print("no circles")
    return 1 if check and bad else 0


if __name__ == "__main__":
    sys.exit(main())
