#!/usr/bin/env python3
"""Prints the circles of the include graph of the source folders, and the
includes that run against the order of an area's family folders.

A unit is a header and its source file together (GoLogger.h and GoLogger.cpp):
a source file that calls into another unit includes that unit's header, so a
call that runs back up shows as an include here. Each circle is printed as the
units it joins, with the includes that tie them.

    python3 scripts/include-circles.py            # every circle and include against the order
    python3 scripts/include-circles.py --check    # exit 1 on either

The only circle allowed is the thread and its thread manager (a registry of
live threads that each thread joins and leaves).

An area in ORDER keeps its files in family folders, listed bottom to top: a
file includes headers of its own folder and of the folders below it, and ""
(the area's own folder, its face) comes last and includes them all. A folder
the order does not name is an error too, so a new family takes its place in
the table.
"""
import os
import re
import sys

SOURCE_FOLDERS = ["platform", "ZiVir", "common", "encryption", "VaultionproMobile"]
ALLOWED = [{"ZiVir/rtl/GoThread", "ZiVir/rtl/GoThreadManager"}]
ORDER = {
    "ZiVir/xmlrpc": [
        "base",  # codes, delays, time-outs, packets, buffers, context values, the served-object base
        "tls",  # certificate stores, certificates, role lists, trust
        "traffic",  # the traffic methods, the frame parser and their manager
        "socket",  # the blocking socket, its traffic encryption, addresses
        "context",  # the client context, its requests, packets, transactions and sinks
        "greeting",  # both halves of the greeting
        "blocking",  # the first generation: socket client context, jobs, work items, listeners
        "manager",  # the manager, its contexts and the published manager
        "client",  # client stubs, the general API and proxy objects
        "stream",  # reactor, streams, step callbacks, the stream context and manager
        "",  # the transport's start and stop, and the server control
    ],
}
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


def family(area, unit):
    rest = os.path.relpath(os.path.dirname(unit), area)
    return "" if rest == "." else rest.split(os.sep)[0]


def against_order(top, found):
    """The includes of an ordered area that run up its order, and its files in
    folders the order does not name."""
    result = []
    for area, order in ORDER.items():
        for unit, paths in found.items():
            if not unit.startswith(area + "/"):
                continue
            own = family(area, unit)
            if own not in order:
                result.extend(f"{path}: folder {own!r} is not in the order of {area}" for path in paths)
                continue
            for path in paths:
                with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    other = os.path.splitext(os.path.normpath(target))[0]
                    if other not in found or not other.startswith(area + "/"):
                        continue
                    theirs = family(area, other)
                    if theirs in order and order.index(theirs) > order.index(own):
                        result.append(f"{path}: includes {target} ({theirs or 'top'} is above {own or 'top'})")
    return sorted(result)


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
    found_units = units(top)
    edges = graph(top, found_units)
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
    upward = against_order(top, found_units)
    for line in upward:
        print("against the order: " + line)
    if not upward:
        print("no includes against the order")
    return 1 if check and (bad or upward) else 0


if __name__ == "__main__":
    sys.exit(main())
