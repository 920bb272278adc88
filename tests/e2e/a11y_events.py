#!/usr/bin/python3
"""Prints, one JSON line each, the at-spi events a screen reader speaks from as windows open
(python3-pyatspi): a window activated, an object taking the focus; with the role, name and
description of the object. The first line, {"ev": "ready"}, comes once it listens.

    a11y_events.py
"""

import json

import pyatspi
from gi.repository import GLib


def emit(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


def on_event(event):
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    source = event.source
    emit(ev=event.type.rstrip(":"), role=source.getRoleName(), name=source.name or "",
         description=source.description or "")


def main():
    pyatspi.Registry.registerEventListener(on_event, "window:activate", "object:state-changed:focused")
    GLib.idle_add(lambda: emit(ev="ready"))
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
