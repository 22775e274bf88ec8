#!/usr/bin/env python3
"""Prints the circles of the include graph of the source folders, the includes
that run against the order of the areas, and those that run against the order
of an area's family folders.

A unit is a header and its source file together (GoLogger.h and GoLogger.cpp):
a source file that calls into another unit includes that unit's header, so a
call that runs back up shows as an include here. Each circle is printed as the
units it joins, with the includes that tie them.

    python3 scripts/include-circles.py            # the table, every circle and include against an order
    python3 scripts/include-circles.py --check    # exit 1 on a circle or an include against an order

The only circle allowed is the thread and its thread manager (a registry of
live threads that each thread joins and leaves).

AREAS lists the source areas from the bottom up: an area includes its own
headers and those of the areas below it, never one above it nor one beside it
on the same step. Each area keeps its files in family folders, listed in ORDER
bottom to top: a file includes headers of its own folder and of the folders
below it. "" is the area's own folder; where it comes last it is the area's
face and includes them all. A folder the order does not name is an error too,
so a new family takes its place in the table.
"""
import os
import re
import sys

# Bottom up; areas on one step stand beside each other and do not include
# each other.
AREAS = [
    ["platform"],
    ["ZiVir/rtl"],
    ["ZiVir/xmlrpc", "common"],
    ["encryption"],
    ["VaultionproMobile"],
]
SOURCE_FOLDERS = [area.split("/")[0] for step in AREAS for area in step]
SOURCE_FOLDERS = sorted(set(SOURCE_FOLDERS), key=SOURCE_FOLDERS.index)
ALLOWED = [{"ZiVir/rtl/thread/GoThread", "ZiVir/rtl/thread/GoThreadManager"}]
ORDER = {
    "platform": [
        "",  # the stand-ins for the system's interfaces
        "crypt",  # the CryptoAPI stand-in over OpenSSL and PKCS#11
    ],
    "ZiVir/rtl": [
        "text",  # strings, formats, number and hexadecimal texts, text conversion, GUIDs, versions
        "object",  # reference counts and holders, pointer vectors, maps, live-object counters, locks and events
        "system",  # the running system's version and the registry keys
        "time",  # dates, times, spans and their pictures
        "except",  # exceptions, the processor fault translator's stack walks and process maps
        "log",  # the logger, its files and log texts, error texts
        "component",  # the small component object model and its class manager
        "thread",  # threads, the thread manager, the transaction pool, callbacks
        "file",  # files, file fields, file search, paths, compression
        "xml",  # the XML documents, streams, reader, writer and typed values
        "settings",  # the process profile, the log clean-up, the default time-out
        "crash",  # the crash reports, a library of their own above the core
    ],
    "ZiVir/xmlrpc": [
        "base",  # codes, delays, time-outs, packets, buffers, context values, the served-object base
        "tls",  # certificate stores, certificates, role lists, trust
        "traffic",  # the traffic methods, the frame parser, the document-end finder and their manager
        "socket",  # the blocking socket, its traffic encryption, addresses
        "reactor",  # the completion-port reactor, event handlers, socket events, the stream base
        "context",  # the client context, its requests, packets, transactions and sinks
        "greeting",  # both halves of the greeting
        "blocking",  # the first generation: socket client context, jobs, work items, listeners
        "manager",  # the manager, its contexts and the published manager
        "client",  # client stubs, the general API and proxy objects
        "stream",  # streams, step callbacks, the stream context and manager
        "",  # the transport's start and stop, and the server control
    ],
    "common": [
        "",  # the suite's common system helpers
    ],
    "encryption": [
        "erase",  # secure erase and its settings, a library of its own
        "base",  # result codes, log lines, byte buffers, CRC, SHA-1, types and kinds, key ids, CryptoAPI handles
        "keytransport",  # key transport entries, their blob and containers
        "keys",  # password-derived RSA keys and the key object
        "repository",  # the key repository: versions, key blocks, password titles, key sets
        "agent",  # the agent service's client and the encryption settings it reads
        "trailer",  # the encrypted file's format: the file under one operation, the data cipher, the trailer
        "translation",  # the translation journal and the data pass
        "engine",  # the engines and the state query
        "manager",  # the managers the application holds
    ],
    "VaultionproMobile": [
        "resources",  # the string table, resource ids, images, languages, web addresses
        "system",  # the process: start information, signals, crash handlers, per-user values
        "desktop",  # what the desktop offers: desktop entries and their programs, file types, drives, lock keys
        "files",  # the device's folders and files as the program walks, copies, names and asks of them
        "theme",  # the command bars' and status bar's look
        "framework",  # the stand-ins for the application framework: document, view, frame, bars, the dialog seam
        "session",  # what a run knows: the application state, the login delay, password rules and bytes
        "jobs",  # file jobs, their progress, failure reports and handlers, folder copies
        "dialogs",  # the dialogs and the task dialog
        "document",  # the document, what it holds, its close-time checks and the file operations
        "list",  # the file list: model, format, states, header, rename editor, row menu
        "frame",  # the main frame, the Standard bar, the address box
        "",  # the application object, its view and main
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


def area_of(unit):
    for area in sorted(ORDER, key=len, reverse=True):
        if unit.startswith(area + "/"):
            return area
    return None


def step_of(area):
    return next(index for index, step in enumerate(AREAS) if area in step)


def family(area, unit):
    rest = os.path.relpath(os.path.dirname(unit), area)
    return "" if rest == "." else rest.split(os.sep)[0]


def against_order(top, found, table):
    """The includes that run up or across the order of the areas, those that
    run up an area's order of family folders, and files in folders an order
    does not name. Counts each area's files and includes into table."""
    result = []
    for unit, paths in found.items():
        area = area_of(unit)
        if area is None:
            result.extend(f"{path}: area not in the order" for path in paths)
            continue
        order = ORDER[area]
        own = family(area, unit)
        row = table.setdefault(area, {"files": 0, "own": 0, "below": 0, "against": 0})
        row["files"] += len(paths)
        if own not in order:
            result.extend(f"{path}: folder {own!r} is not in the order of {area}" for path in paths)
            row["against"] += len(paths)
            continue
        for path in paths:
            with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                other = os.path.splitext(os.path.normpath(target))[0]
                if other not in found:
                    continue
                theirs_area = area_of(other)
                if theirs_area != area:
                    if theirs_area is not None and step_of(theirs_area) >= step_of(area):
                        where = "above" if step_of(theirs_area) > step_of(area) else "beside"
                        result.append(f"{path}: includes {target} ({theirs_area} is {where} {area})")
                        row["against"] += 1
                    else:
                        row["below"] += 1
                    continue
                theirs = family(area, other)
                if theirs in order and order.index(theirs) > order.index(own):
                    result.append(f"{path}: includes {target} ({theirs or 'top'} is above {own or 'top'})")
                    row["against"] += 1
                else:
                    row["own"] += 1
    return sorted(result)


def print_table(table):
    """Each area with its files, its includes of its own area, of areas below
    and against an order, and its family folders bottom up ("." for its own
    folder)."""
    print(f"{'area (bottom up)':<20} {'files':>5} {'own':>5} {'below':>5} {'against':>7}  families (bottom up)")
    for step in AREAS:
        for area in step:
            row = table.get(area, {"files": 0, "own": 0, "below": 0, "against": 0})
            families = " ".join(name or "." for name in ORDER[area])
            print(f"{area:<20} {row['files']:>5} {row['own']:>5} {row['below']:>5} {row['against']:>7}  {families}")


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
    table = {}
    upward = against_order(top, found_units, table)
    print_table(table)
    for line in upward:
        print("against the order: " + line)
    if not upward:
        print("no includes against the order")
    return 1 if check and (bad or upward) else 0


if __name__ == "__main__":
    sys.exit(main())
