#!/usr/bin/python3
"""Drives the running Vantrel window through the accessibility tree (AT-SPI), finding controls by name.

    atspi_driver.py press NAME         presses the control (button, check box, menu item) named NAME
    atspi_driver.py focus NAME         gives the control named NAME the keyboard focus
    atspi_driver.py text NAME          prints the text of the text control named NAME
    atspi_driver.py exists NAME        exits 0 when a showing control named NAME exists
    atspi_driver.py place NAME         prints "x y width height" of the showing control named NAME, then of its
                                       window, in the application's pixels
    atspi_driver.py window NAME        exits 0 when a window of the application named NAME shows
    atspi_driver.py audit [NAME=ROLE...] [TAB...]
                                       prints each showing control a screen reader could not tell apart or would
                                       hear in the wrong role (see audit_problems()); NAME=ROLE: the control named
                                       NAME must read as ROLE (a "label" must not take the focus either); with page
                                       tab names, presses each tab and audits it in turn
    atspi_driver.py order [NAME...] [TAB...]
                                       walks the focused window's Tab stops and prints each that Tab reaches out of
                                       reading order (top to bottom, left to right), each without a name or outside
                                       the window's visible area, and each field Tab cannot leave;
                                       NAME (a field that types tabs, written "+NAME") is left with Ctrl+Tab; with
                                       page tab names, presses each tab and walks its window in turn
    atspi_driver.py dump               prints the tree: role, name, states

With $ATSPI_DEBUG set, order also prints each stop it walked, with its place, to standard error.
Waits up to $ATSPI_TIMEOUT seconds (default 15) for the application and the control. Exit status 0 on
success, 1 when nothing of that name appeared, 2 when the control does not offer the action.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

APP = "Vantrel"
TIMEOUT = float(os.environ.get("ATSPI_TIMEOUT", "15"))
# Every call on the accessibility bus gives up after 5 s (20 s while the application starts), so a hung
# application fails the walk instead of stopping it.
Atspi.set_timeout(5000, 20000)
# How long a key press may take to move the focus.
FOCUS_WAIT = 3.0
# Qt places controls on the accessibility bus in its own pixels, the screen's divided by the scale factor the
# application runs at (it inherits this environment), where the X server counts the screen's.
SCALE = float(os.environ.get("QT_SCALE_FACTOR") or "1")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == APP:
            return app
    return None


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def walk(node, depth=0):
    yield node, depth
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def find(name, role=None, focusable=False):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        app = application()
        if app is not None:
            for node, _ in walk(app):
                try:
                    if (node.name == name and showing(node) and (role is None or node.getRoleName() == role)
                            and (not focusable or node.getState().contains(pyatspi.STATE_FOCUSABLE))):
                        return node
                except Exception:  # a node that went away while walking
                    pass
        time.sleep(0.2)
    return None


# Roles that say nothing about what a control does: a focusable control with one of them reads as "panel".
VAGUE_ROLES = {"panel", "unknown", "redundant object", "invalid", "extended"}
# A text field may rightly carry the title of the box it fills alone (a key box); any other control named like
# its box took the box's title because it has no name of its own.
FIELD_ROLES = {"text", "password text", "entry"}
# Roles of list rows, which are named by their text.
ROW_ROLES = {"list item", "table cell", "tree item"}
# What a window reads as; a plain widget window reads as "filler". A context menu is a window of its own.
WINDOW_ROLES = {"frame", "window", "dialog", "alert", "file chooser", "popup menu"}
# Windows that ask something: named by their question, not by the application.
QUESTION_ROLES = {"alert", "dialog"}


def labelled(node):
    """Whether a label names `node` through a relation: how Qt on Linux ties a form row's label to its field."""
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for index in range(relation.getNTargets()):
            target = relation.getTarget(index)
            if target.getRoleName() == "label" and any(c.isalnum() for c in (target.name or "")):
                return True
    return False


def named_by_its_value(node):
    """
    A drop-down that reads as its chosen item and nothing else. Qt on Linux names a drop-down after its current
    item whatever accessible name it was given, so only a label tied to it says what it chooses. A closed
    drop-down's items neither show nor say which is selected: any item with its name gives it away.
    """
    if node.getRoleName() != "combo box" or not node.name or labelled(node):
        return False
    return any(item.getRoleName() in ROW_ROLES and item.name == node.name
               for item, depth in walk(node) if depth > 0)


def showing_tree(node, ancestors=()):
    """The showing nodes under `node` with their ancestors; hidden subtrees (other tabs, closed pages) skipped."""
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
            if child is None or not showing(child):
                continue
        except Exception:  # a node that went away while walking
            continue
        yield child, ancestors
        yield from showing_tree(child, ancestors + (child,))


def where(ancestors):
    """The window and the nearest named container of a problem, for its report."""
    window = ancestors[0].name if ancestors else ""
    named = [a for a in ancestors[1:] if a.name]
    return f"in '{window}'" + (f" under {named[-1].getRoleName()} '{named[-1].name}'" if named else "")


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def contains(a, b):
    return a[0] <= b[0] and a[1] <= b[1] and a[0] + a[2] >= b[0] + b[2] and a[1] + a[3] >= b[1] + b[3]


def same_line(a, b):
    """
    Whether two boxes (x, y, width, height) sit on one line: each one's middle is within the other's height, and
    neither holds the other (a control that holds others, a tab column beside its page, is read before them).
    """
    middle_a, middle_b = a[1] + a[3] / 2, b[1] + b[3] / 2
    return b[1] <= middle_a <= b[1] + b[3] and a[1] <= middle_b <= a[1] + a[3] \
        and not contains(a, b) and not contains(b, a)


def reading_order(boxes, read_first=()):
    """
    The indexes of `boxes` as read: those of `read_first` (a section column beside the page it switches, read
    before the page, whose controls may stand as tall as it) in their own order, then lines from the top, each
    line from the left.
    """
    if read_first:
        first = reading_order([boxes[i] for i in read_first])
        rest = [i for i in range(len(boxes)) if i not in read_first]
        return [read_first[i] for i in first] + [rest[i] for i in reading_order([boxes[i] for i in rest])]
    lines = []
    for index in sorted(range(len(boxes)), key=lambda i: (boxes[i][1], boxes[i][0])):
        line = next((line for line in lines if same_line(boxes[line[0]], boxes[index])), None)
        if line is None:
            lines.append([index])
        else:
            line.append(index)
    return [index for line in lines for index in sorted(line, key=lambda i: boxes[i][0])]


def choices_read_as_check_boxes(siblings):
    """
    Check boxes side by side on one line of which exactly one is ticked: one choice of several (segments, page
    tabs), which a screen reader would offer to tick together.
    """
    boxes = [(node, extents(node)) for node in siblings if node.getRoleName() == "check box"]
    row = [node for node, box in boxes if any(other is not node and same_line(box, b) for other, b in boxes)]
    ticked = [node for node in row if node.getState().contains(pyatspi.STATE_CHECKED)]
    return row if len(row) >= 2 and len(ticked) == 1 else []


def audit_problems(app, window=None, expected_roles=None):
    """
    Every showing control a screen reader user could not tell apart: a window without a title or with a role
    that is no window's, an alert named by the application rather than its question, a control the keyboard
    reaches without a name, with a role that says nothing, with a name it only borrows from the group around it
    or its own value, a name that lost its "&", a list row without text, one choice of a row read as a check
    box, and a control whose role is not the one `expected_roles` ({name: role}) gives it.
    """
    expected_roles = expected_roles or {}
    problems = []
    siblings = {}
    tree = showing_tree(window, (window,)) if window is not None else showing_tree(app)
    for node, ancestors in tree:
        if ancestors:
            siblings.setdefault(id(ancestors[-1]), (ancestors, []))[1].append(node)
        try:
            role = node.getRoleName()
            shown = (node.name or "").strip()
            # A name of symbols alone ("×", "▾") reads as nothing.
            name = shown if any(c.isalnum() for c in shown) else ""
            focusable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
            label = f"{role} '{shown}' {where(ancestors)}"
            if not name and node.description:
                label += f" described as '{node.description}'"  # a nameless field still tells which it is
            # Only a control the focus can reach is held to its role: a heading may share its name.
            expected = expected_roles.get(shown) if focusable else None
            if expected == "label":
                problems.append(f"wrong role, a label the focus lands on: {label}")
            elif expected is not None and role != expected:
                problems.append(f"wrong role, reads as {expected} on screen: {label}")
            elif not ancestors and not name and role != "popup menu":
                problems.append(f"window without a title: {label}")
            elif not ancestors and role not in WINDOW_ROLES:
                problems.append(f"window whose role says nothing: {label}")
            elif not ancestors and role in QUESTION_ROLES and shown == APP:
                problems.append(f"unnamed alert, named after the application instead of its question: {label}")
            elif "  " in shown and role not in ROW_ROLES:
                # Qt drops a lone "&" as a shortcut mark: "referrals & follow-ups" reads "referrals  follow-ups".
                # Rows show data, not mnemonics: a log line may well space its columns.
                problems.append(f"name that lost an ampersand: {label}")
            elif focusable and named_by_its_value(node):
                problems.append(f"drop-down named by its value, with no label: {label}")
            elif role in ROW_ROLES and not name:
                problems.append(f"list row without text: {label}")
            elif focusable and not name:
                problems.append(f"control without a name: {label}")
            elif focusable and (role in VAGUE_ROLES or role == "filler"):
                problems.append(f"control whose role says nothing: {label}")
            elif focusable and role not in FIELD_ROLES and ancestors \
                    and ancestors[-1].getRoleName() in VAGUE_ROLES | {"grouping"} \
                    and name == (ancestors[-1].name or "").strip():
                problems.append(f"control named after its group: {label}")
        except Exception:  # a node that went away while walking
            pass
    for ancestors, nodes in siblings.values():
        try:
            for node in choices_read_as_check_boxes(nodes):
                problems.append(f"wrong role, one choice of a row read as a check box: check box '{node.name}' "
                                f"{where(ancestors)}")
        except Exception:  # a node that went away while walking
            pass
    return problems


def window_of(node):
    while node.parent is not None and node.parent.getRoleName() != "application":
        node = node.parent
    return node


def each_tab(tabs, check):
    """`check(window)`'s problems for each page tab of `tabs`, pressed in turn, marked with the tab."""
    problems = []
    for tab in tabs:
        node = find(tab, "page tab")
        if node is None:
            problems.append(f"no page tab '{tab}'")
            continue
        node.queryAction().doAction(0)
        time.sleep(0.5)  # the window lays the tab's page out
        problems += [f"[{tab}] {problem}" for problem in check(window_of(node))]
    return problems


def audit(arguments):
    app = application()
    if app is None:
        return None
    expected_roles = dict(argument.split("=", 1) for argument in arguments if "=" in argument)
    tabs = [argument for argument in arguments if "=" not in argument]
    if not tabs:
        return audit_problems(app, None, expected_roles)

    def check(window):
        # Only the tab's window: the others did not change.
        problems = []
        if window.getRoleName() not in WINDOW_ROLES:
            problems.append(f"window whose role says nothing: {window.getRoleName()} '{window.name}'")
        return problems + audit_problems(app, window, expected_roles)

    return each_tab(tabs, check)


def run_tool(arguments):
    """Runs an X11 tool with a time-out of its own; its output, or None when it failed."""
    try:
        done = subprocess.run(arguments, capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout if done.returncode == 0 else None


def x_window_of(window):
    """
    The X window showing the accessible `window`: the application's shown window in its place. Not found by its
    title, which a question does not share with its accessible name (a box titled "Vantrel" is named by what it
    asks), and which the main window and its questions share with each other.
    """
    try:
        pid, place = window.get_process_id(), extents(window)
    except Exception:  # the window closed meanwhile
        return None
    found = run_tool(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
    for ident in (found or "").split():
        shape = run_tool(["xdotool", "getwindowgeometry", "--shell", ident])
        values = dict(line.split("=", 1) for line in (shape or "").split() if "=" in line)
        try:
            shown = [int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")]
            if all(abs(pixels - value * SCALE) <= SCALE for pixels, value in zip(shown, place)):
                return ident
        except (KeyError, ValueError):
            pass
    return None


def press_key(window, key):
    """Types `key` into the X window that shows the accessible `window`."""
    ident = x_window_of(window)
    return ident is not None and run_tool(["xdotool", "windowfocus", "--sync", ident]) is not None and \
        run_tool(["xdotool", "key", "--clearmodifiers", key]) is not None


def focused(window):
    for node, _ in showing_tree(window, (window,)):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:  # a node that went away while walking
            pass
    return None


def stop_name(node):
    return f"{node.getRoleName()} '{(node.name or '').strip()}'"


def longest_rising(positions):
    """The indexes of one longest rising run (not necessarily contiguous) of `positions`."""
    best = [[] for _ in positions]
    for i, position in enumerate(positions):
        best[i] = max((best[j] for j in range(i) if positions[j] < position), key=len, default=[]) + [i]
    return max(best, key=len, default=[])


def screen_box():
    """The screen as (x, y, width, height) in the application's pixels, or None when it cannot be read."""
    found = run_tool(["xdotool", "getdisplaygeometry"])
    try:
        width, height = (int(value) for value in found.split())
    except (AttributeError, ValueError):
        return None
    return 0, 0, int(width / SCALE), int(height / SCALE)


def intersection(a, b):
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return left, top, max(0, right - left), max(0, bottom - top)


def stop_problems(window, stop, screen):
    """
    What is wrong with `stop` as the focus lands on it: no name a screen reader could say, whether or not the
    control calls itself focusable, or a place outside what shows of `window` on the screen (the view scrolls a
    focused control into sight, so one outside it is cut off: the keyboard reaches what the eye cannot).
    """
    problems = []
    shown = (stop.name or "").strip()
    if not any(c.isalnum() for c in shown) and not stop.description:
        problems.append(f"Tab stop without a name: {stop_name(stop)}")
    try:
        box, area = extents(stop), extents(window)
    except Exception:  # a control rebuilt meanwhile: nothing to place
        return problems
    if screen is not None:
        area = intersection(area, screen)
    if box[2] > 0 and box[3] > 0 and not contains(area, box):
        problems.append(f"Tab stop outside the window's visible area: {stop_name(stop)} at {box}, "
                        f"the window shows {area}")
    return problems


def order_problems(window, types_tab):
    """
    The Tab stops of `window`, walked until the focus comes back: each field that Tab cannot leave (a field of
    `types_tab` is left with Ctrl+Tab instead), each stop without a name or outside the visible part of the window
    (stop_problems()), and each stop that Tab reaches out of reading order, that is, outside the longest run of
    stops that Tab visits as they are read.
    """
    problems = []
    screen = screen_box()
    start = focused(window)
    if start is None:
        if not press_key(window, "Tab") or (start := wait_for_focus(window, None)) is None:
            return [f"no control of '{window.name}' takes the focus"]
    stops = [start]
    problems += stop_problems(window, start, screen)
    while len(stops) < 80:
        current = stops[-1]
        leaves_with = "ctrl+Tab" if (current.name or "").strip() in types_tab else "Tab"
        if not press_key(window, leaves_with):
            return problems + ["the Tab key could not be typed"]
        following = wait_for_focus(window, current)
        if following is None:
            # A field that keeps Tab typed it; any other control is the one stop there is.
            if current.getRoleName() in FIELD_ROLES | {"terminal"}:
                problems.append(f"Tab does not leave {stop_name(current)}")
            break
        if any(following == stop for stop in stops):
            break
        stops.append(following)
        problems += stop_problems(window, following, screen)
    # One look at every box, with the page scrolled as far up as Tab takes it: at the stop after the first.
    if len(stops) > 1 and press_key(window, "Tab"):
        wait_for_focus(window, stops[0])
    measured = []
    for stop in stops:
        try:
            measured.append((stop, extents(stop)))
        except Exception:  # a control rebuilt meanwhile (a chip): nothing to place
            pass
    stops = [stop for stop, _ in measured]
    boxes = [box for _, box in measured]
    if not stops:
        return problems
    columns = []
    for index, stop in enumerate(stops):
        try:
            if stop.getRoleName() == "page tab list":
                columns.append(index)
        except Exception:  # a control rebuilt meanwhile: read where it stands
            pass
    read = reading_order(boxes, columns)
    if os.environ.get("ATSPI_DEBUG"):
        for stop, box in zip(stops, boxes):
            print(f"stop {stop_name(stop)} {box}", file=sys.stderr)
    # The walk starts wherever the focus was: turned to start at the first stop as read.
    first = stops.index(stops[read[0]])
    walked = list(range(first, len(stops))) + list(range(first))
    rank = {index: position for position, index in enumerate(read)}
    positions = [rank[index] for index in walked]
    rising = {walked[i] for i in longest_rising(positions)}
    for step, index in enumerate(walked):
        if index in rising:
            continue
        before = stop_name(stops[walked[step - 1]]) if step > 0 else "the start"
        problems.append(f"out of reading order: {stop_name(stops[index])} at {boxes[index][:2]}, "
                        f"reached after {before}")
    return problems


def wait_for_focus(window, previous):
    """The focused control once it is another than `previous`; None when the focus stayed for FOCUS_WAIT s."""
    deadline = time.monotonic() + FOCUS_WAIT
    while time.monotonic() < deadline:
        node = focused(window)
        if node is not None and (previous is None or node != previous):
            return node
        time.sleep(0.05)
    return None


def order(arguments):
    app = application()
    if app is None:
        return None
    types_tab = {argument[1:] for argument in arguments if argument.startswith("+")}
    tabs = [argument for argument in arguments if not argument.startswith("+")]
    if tabs:
        return each_tab(tabs, lambda window: order_problems(window, types_tab))
    windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
    # The window holding the keyboard focus (the active state lags behind a closed popup).
    active = [w for w in windows if w is not None and w.getState().contains(pyatspi.STATE_ACTIVE)] or \
        [w for w in windows if w is not None and focused(w) is not None] or \
        [w for w in windows if w is not None and w.getRoleName() == "frame" and showing(w)]
    if not active:
        return ["no window holds the focus"]
    return order_problems(active[0], types_tab)


def main(argv):
    command = argv[1]
    if command == "dump":
        app = application()
        if app is None:
            return 1
        for node, depth in walk(app):
            print("  " * depth + f"{node.getRoleName()} '{node.name}' {'showing' if showing(node) else ''}")
        return 0
    if command == "names":
        app = application()
        if app is None:
            return 1
        for node, _ in walk(app):
            try:
                if node.name and showing(node):
                    print(node.name.replace("\n", " "))
            except Exception:  # a node that went away while walking
                pass
        return 0
    if command == "window":
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            app = application()
            windows = [app.getChildAtIndex(i) for i in range(app.childCount)] if app is not None else []
            if any(w is not None and w.name == argv[2] and showing(w) for w in windows):
                return 0
            time.sleep(0.2)
        print(f"no window named {argv[2]!r}", file=sys.stderr)
        return 1
    if command in ("audit", "order"):
        problems = (audit if command == "audit" else order)(argv[2:])
        if problems is None:
            return 1
        for problem in problems:
            print(problem)
        return 0
    # A field's heading may carry its name too: the keyboard and the reading go to the field.
    node = find(argv[2], focusable=command in ("focus", "text"))
    if node is None:
        print(f"no showing control named {argv[2]!r}", file=sys.stderr)
        return 1
    if command == "exists":
        return 0
    if command == "place":
        for box in (extents(node), extents(window_of(node))):
            print(" ".join(str(value) for value in box))
        return 0
    if command == "focus":
        return 0 if node.queryComponent().grabFocus() else 2
    if command == "text":
        text = node.queryText()
        sys.stdout.write(text.getText(0, text.characterCount))
        return 0
    if command == "press":
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) in ("press", "click", "toggle", "activate", "Press", "SetFocus") or index == 0:
                action.doAction(index)
                return 0
        return 2
    print(f"unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
