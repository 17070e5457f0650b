#!/usr/bin/python3
"""Checks through the accessibility bus that a running Lingotak shows its login box.

Usage: login_box.py SECONDS [--dump]

Waits up to SECONDS for the application "lingotak" to show the group "Login" with
the user-name and password fields and the Login button, and no message box. Exit
code 0 when it does; otherwise 1, with what was seen instead (the text of a
message box, for example "Problem mit der config.xml").
"""
import sys
import time

import pyatspi


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == "lingotak":
            return app
    return None


def message_boxes(app):
    """Texts of the message boxes the program shows."""
    texts = []
    for node, _ in walk(app):
        if node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and showing(node):
            labels = [n.name for n, _ in walk(node)
                      if n.getRole() == pyatspi.ROLE_LABEL and n.name]
            texts.append(" / ".join(labels) or node.name)
    return texts


def login_box(app):
    """The showing group named "Login" that holds a Login button and two text fields."""
    for node, _ in walk(app):
        if node.name != "Login" or node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            continue
        if not showing(node):
            continue
        inside = list(walk(node))
        buttons = [n for n, _ in inside
                   if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Login"]
        fields = [n for n, _ in inside
                  if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
                                     pyatspi.ROLE_ENTRY)]
        if buttons and len(fields) >= 2:
            return node
    return None


def dump(app):
    for node, depth in walk(app):
        print("  " * depth + f"{node.getRoleName()} {node.name!r}"
              + ("" if showing(node) else " (hidden)"))


def main():
    seconds = float(sys.argv[1])
    deadline = time.monotonic() + seconds
    app = None
    boxes = []
    while time.monotonic() < deadline:
        app = find_app()
        if app is not None:
            boxes = message_boxes(app)
            if not boxes and login_box(app) is not None:
                print("login box shown")
                return 0
        time.sleep(0.5)
    if app is None:
        print("no application named lingotak on the accessibility bus", file=sys.stderr)
    else:
        if boxes:
            print("message box instead: " + "; ".join(boxes), file=sys.stderr)
        else:
            print("no login box", file=sys.stderr)
        if "--dump" in sys.argv:
            dump(app)
    return 1


if __name__ == "__main__":
    sys.exit(main())
