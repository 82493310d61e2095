#!/usr/bin/python3
"""Drives the running Vantrel window through the accessibility tree (AT-SPI), finding controls by name.

    atspi_driver.py press NAME         presses the control (button, check box, menu item) named NAME
    atspi_driver.py focus NAME         gives the control named NAME the keyboard focus
    atspi_driver.py text NAME          prints the text of the text control named NAME
    atspi_driver.py exists NAME        exits 0 when a showing control named NAME exists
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


def find(name):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        app = application()
        if app is not None:
            for node, _ in walk(app):
                try:
                    if node.name == name and showing(node):
                        return node
                except Exception:  # a node that went away while walking
                    pass
        time.sleep(0.2)
    return None


def main(argv):
    command = argv[1]
    if command == "dump":
        app = application()
        if app is None:
            return 1
        for node, depth in walk(app):
            print("  " * depth + f"{node.getRoleName()} '{node.name}' {'showing' if showing(node) else ''}")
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
