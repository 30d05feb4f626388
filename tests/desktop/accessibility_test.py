#!/usr/bin/python3
"""What a screen reader reads of the control panel, through AT-SPI as any assistive tool
reads it: every control by its name, with a description, and the file switch as a button
a tool can press. Run inside a D-Bus session and an X display of its own (see
accessibility_test.sh).

    accessibility_test.py QUORVANE
"""
import os
import subprocess
import sys
import time

import pyatspi

EXPECTED = {
    # name: AT-SPI role
    "Picture": "text", "Size": "text", "Amplification": "text", "Counter Max": "text",
    "Counter Max row": "text", "Top Left x": "text", "Top Left y": "text",
    "Bottom Right x": "text", "Bottom Right y": "text", "Time": "text", "x center": "text",
    "y center": "text", "Directory": "text", "File name": "text",
    "Start": "push button", "End": "push button", "Save to file": "push button",
    "Precision": "push button",
}


def controls(node, found):
    """Every named node below `node`, by name."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if child.name:
            found.setdefault(child.name, child)
        controls(child, found)
    return found


def panel_of(program, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if program.poll() is not None:
            sys.exit(f"FAILED: the program ended with status {program.returncode} before it was read")
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "quorvane":
                continue
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is not None and window.name == "Control":
                    return window
        time.sleep(0.2)
    sys.exit("FAILED: no window \"Control\" of the application \"quorvane\" on the accessibility bus")


def main():
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([sys.argv[1]], env=environment)
    failures = []
    try:
        # The tree fills in as the application registers its objects: read until every
        # control is there, or for a while on a loaded machine.
        panel = panel_of(program)
        deadline = time.time() + 30
        found = controls(panel, {})
        while any(name not in found for name in EXPECTED) and time.time() < deadline:
            time.sleep(0.5)
            found = controls(panel, {})
        for name, role in EXPECTED.items():
            control = found.get(name)
            if control is None:
                failures.append(f"no control named \"{name}\"")
                continue
            if control.getRoleName() != role:
                failures.append(f"\"{name}\" is a {control.getRoleName()}, not a {role}")
            if len(control.description) < 10 or "<" in control.description:
                failures.append(f"\"{name}\" has the description \"{control.description}\"")
        if "Size" in found:
            size = found["Size"].queryText()
            if size.getText(0, -1) != "500":
                failures.append(f"Size reads \"{size.getText(0, -1)}\", not 500")
        if "Save to file" in found:
            action = found["Save to file"].queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if not any(n.lower() == "press" for n in names):
                failures.append(f"the file switch offers the actions {names}, not press")
        descriptions = [found[n].description for n in EXPECTED if n in found]
        if len(set(descriptions)) != len(descriptions):
            failures.append("two controls share a description")
    finally:
        program.terminate()
        program.wait(10)
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print(f"ok: {len(EXPECTED)} controls read with their names and descriptions")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
