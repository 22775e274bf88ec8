#!/usr/bin/python3
# Prints where a control of the running program lies on the screen, found
# through the accessibility tree (AT-SPI) by its role, its text and its place
# among its kind, so that a script clicks at what the layout gives it rather
# than at fixed pixels:
#
#     find-control.py WINDOW STEP...
#
# WINDOW is a regular expression for the title of a top-level window. Each
# STEP finds, among the showing descendants of what the step before found,
# the first (or the #N-th) of a role whose text matches in full, if a text is
# given:
#
#     find-control.py '^Vaultion Mobile$' 'push button:I Agree'
#     find-control.py 'Standard Edition' 'tool bar#1' 'push button#2'
#
# Prints "X Y WIDTH HEIGHT" in screen pixels. Waits up to 20 seconds for the
# control to show; exits 1 when it does not. With --texts first, prints
# instead the texts of the control (with no STEP, the window) and of all its
# descendants, a list's rows out of view included, one a line:
#
#     find-control.py --texts '^Vaultion Mobile$'
# Runs on the system's Python,
# whose GObject introspection gives the AT-SPI client (gir1.2-atspi-2.0).
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

TIMEOUT_SECONDS = 20


class Step:
    def __init__(self, text):
        match = re.fullmatch(r"([a-z ]+?)(?::(.*?))?(?:#([0-9]+))?", text)
        if not match:
            sys.exit(f"find-control.py: a step is ROLE[:TEXT][#N], not '{text}'")
        self.role = match.group(1)
        self.name = re.compile(match.group(2)) if match.group(2) is not None else None
        self.index = int(match.group(3) or 1)

    def matches(self, accessible):
        if accessible.get_role_name() != self.role:
            return False
        return self.name is None or self.name.fullmatch(accessible.get_name() or "") is not None


def showing(accessible):
    try:
        if not accessible.get_state_set().contains(Atspi.StateType.SHOWING):
            return False
        box = accessible.get_extents(Atspi.CoordType.SCREEN)
        return box.width > 0 and box.height > 0
    except GLib.GError:
        # A window that has just gone.
        return False


def children(accessible):
    try:
        count = accessible.get_child_count()
    except GLib.GError:
        return []
    found = []
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
        except GLib.GError:
            continue
        if child is not None:
            found.append(child)
    return found


def descendants(accessible):
    """The showing descendants in depth-first order."""
    for child in children(accessible):
        if showing(child):
            yield child
            yield from descendants(child)


def windows(title):
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        for window in children(application):
            try:
                name = window.get_name() or ""
            except GLib.GError:
                continue
            if re.search(title, name) and showing(window):
                yield window


def find(title, steps):
    for window in windows(title):
        current = window
        for step in steps:
            matching = [found for found in descendants(current) if step.matches(found)]
            if len(matching) < step.index:
                current = None
                break
            current = matching[step.index - 1]
        if current is not None:
            return current
    return None


def texts(control):
    """The names of the control and of all its descendants, a list's rows
    scrolled out of view included, in depth-first order."""
    found = []
    pending = [control]
    while pending:
        accessible = pending.pop()
        try:
            name = accessible.get_name() or ""
        except GLib.GError:
            continue
        if name:
            found.append(name)
        pending.extend(reversed(children(accessible)))
    return found


def main():
    arguments = sys.argv[1:]
    show_texts = arguments[:1] == ["--texts"]
    if show_texts:
        arguments = arguments[1:]
    if len(arguments) < (1 if show_texts else 2):
        sys.exit("usage: find-control.py [--texts] WINDOW STEP...")
    title = arguments[0]
    steps = [Step(text) for text in arguments[1:]]
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while True:
        control = find(title, steps)
        if control is not None:
            if show_texts:
                print("\n".join(texts(control)))
            else:
                box = control.get_extents(Atspi.CoordType.SCREEN)
                print(box.x, box.y, box.width, box.height)
            return 0
        if time.monotonic() > deadline:
            print(f"find-control.py: no {' > '.join(arguments[1:])} in a window '{title}'", file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
