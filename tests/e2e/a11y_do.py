#!/usr/bin/python3
"""A person's hand through the accessibility tree (at-spi, python3-pyatspi), where there is
no input device: lists the top-level windows of the application with this process id, or
presses a push button of one of them by its name.

    a11y_do.py PID windows               one JSON line: [{"name": TITLE, "showing": BOOL}, ...]
    a11y_do.py PID press TITLE BUTTON    presses BUTTON (its accessible name) in window TITLE

Exits with 1 when the application, the window or the button is not there (yet).
"""

import json
import sys

import pyatspi


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def find(acc, role, name, depth=0):
    if acc.getRoleName() == role and acc.name == name:
        return acc
    if depth < 8:
        for child in acc:
            if child is not None and (found := find(child, role, name, depth + 1)):
                return found
    return None


def main(argv):
    app = application(int(argv[1]))
    if app is None:
        return 1
    if argv[2] == "windows":
        print(json.dumps([{"name": w.name or "", "showing": showing(w)} for w in app if w is not None],
                         ensure_ascii=False))
        return 0
    title, button = argv[3], argv[4]
    window = next((w for w in app if w is not None and w.name == title and showing(w)), None)
    target = find(window, "push button", button) if window else None
    if target is None:
        return 1
    action = target.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
