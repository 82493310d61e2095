#!/usr/bin/python3
"""Drives the running Vantrel window through the accessibility tree (AT-SPI), finding controls by name.

    atspi_driver.py press NAME         presses the control (button, check box, menu item) named NAME
    atspi_driver.py focus NAME         gives the control named NAME the keyboard focus
    atspi_driver.py text NAME          prints the text of the text control named NAME
    atspi_driver.py exists NAME        exits 0 when a showing control named NAME exists
    atspi_driver.py window NAME        exits 0 when a window of the application named NAME shows
    atspi_driver.py audit [TAB...]     prints each showing control a screen reader could not tell apart (see
                                       audit()); with page tab names, presses each tab and audits it in turn
    atspi_driver.py dump               prints the tree: role, name, states

Waits up to $ATSPI_TIMEOUT seconds (default 15) for the application and the control. Exit status 0 on
success, 1 when nothing of that name appeared, 2 when the control does not offer the action.
"""
import os
import sys
import time

import pyatspi

APP = "Vantrel"
TIMEOUT = float(os.environ.get("ATSPI_TIMEOUT", "15"))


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


def find(name, role=None):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        app = application()
        if app is not None:
            for node, _ in walk(app):
                try:
                    if node.name == name and showing(node) and (role is None or node.getRoleName() == role):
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
# What a window reads as; a plain widget window reads as "filler".
WINDOW_ROLES = {"frame", "window", "dialog", "alert", "file chooser"}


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


def audit_problems(app, window=None):
    """
    Every showing control a screen reader user could not tell apart: a window without a title or with a role
    that is no window's, a control the keyboard reaches without a name, with a role that says nothing, with a
    name it only borrows from the group around it or its own value, a name that lost its "&", and a list row
    without text.
    """
    problems = []
    tree = showing_tree(window, (window,)) if window is not None else showing_tree(app)
    for node, ancestors in tree:
        try:
            role = node.getRoleName()
            shown = (node.name or "").strip()
            # A name of symbols alone ("×", "▾") reads as nothing.
            name = shown if any(c.isalnum() for c in shown) else ""
            focusable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
            label = f"{role} '{shown}' {where(ancestors)}"
            if not name and node.description:
                label += f" described as '{node.description}'"  # a nameless field still tells which it is
            if not ancestors and not name:
                problems.append(f"window without a title: {label}")
            elif not ancestors and role not in WINDOW_ROLES:
                problems.append(f"window whose role says nothing: {label}")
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
    return problems


def audit(tabs):
    app = application()
    if app is None:
        return None
    if not tabs:
        return audit_problems(app)
    problems = []
    for tab in tabs:
        node = find(tab, "page tab")
        if node is None:
            problems.append(f"no page tab '{tab}'")
            continue
        node.queryAction().doAction(0)
        time.sleep(0.5)  # the window lays the tab's page out
        window = node
        while window.parent is not None and window.parent.getRoleName() != "application":
            window = window.parent
        # Only the tab's window: the others did not change.
        if window.getRoleName() not in WINDOW_ROLES:
            problems.append(f"[{tab}] window whose role says nothing: {window.getRoleName()} '{window.name}'")
        problems += [f"[{tab}] {problem}" for problem in audit_problems(app, window)]
    return problems


def main(argv):
    command = argv[1]
    if command == "dump":
        app = application()
        if app is None:
            return 1
        for node, depth in walk(app):
            print("  " * depth + f"{node.getRoleName()} '{node.name}' {'showing' if showing(node) else ''}")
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
    if command == "audit":
        problems = audit(argv[2:])
        if problems is None:
            return 1
        for problem in problems:
            print(problem)
        return 0
    node = find(argv[2])
    if node is None:
        print(f"no showing control named {argv[2]!r}", file=sys.stderr)
        return 1
    if command == "exists":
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
