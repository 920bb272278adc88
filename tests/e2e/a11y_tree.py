#!/usr/bin/python3
"""Prints, as one JSON document, the accessibility tree (at-spi, python3-pyatspi) of the
application with this process id: every node's role, name and extents on the screen.
Exits with 1 when no such application is on the bus yet.

    a11y_tree.py PID
"""

import json
import sys

import pyatspi


def node(acc, depth=0):
    out = {"role": acc.getRoleName(), "name": acc.name or ""}
    try:
        x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out["extents"] = [x, y, w, h]
    except NotImplementedError:
        pass
    if depth < 8:
        out["children"] = [node(c, depth + 1) for c in acc if c is not None]
    return out


def main(argv):
    pid = int(argv[1])
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            print(json.dumps(node(app), ensure_ascii=False))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
