#!/usr/bin/python3
"""Another program on the desktop: a plain X client with a window of its own that a person
types into. It prints one JSON line when its window is mapped and one for each key press it
receives ({"ev": "key", "keysym": N}), so a test can tell where the keyboard went.

    xholder.py TITLE
"""

import json
import sys

from Xlib import X, Xatom, display


def emit(**fields):
    print(json.dumps(fields), flush=True)


def main(argv):
    title = argv[1] if len(argv) > 1 else "Altro programma"
    d = display.Display()
    screen = d.screen()
    win = screen.root.create_window(40, 600, 320, 200, 1, screen.root_depth,
                                    background_pixel=screen.white_pixel,
                                    event_mask=X.KeyPressMask | X.StructureNotifyMask | X.FocusChangeMask)
    win.set_wm_name(title)
    win.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8, title.encode())
    win.set_wm_class("altro", "Altro")
    win.set_wm_hints(flags=1, input=1)  # InputHint: it takes the keyboard when focused
    win.change_property(d.intern_atom("WM_PROTOCOLS"), Xatom.ATOM, 32, [d.intern_atom("WM_DELETE_WINDOW")])
    win.map()
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.MapNotify:
            emit(ev="mapped", win=win.id)
        elif ev.type == X.KeyPress:
            emit(ev="key", keysym=d.keycode_to_keysym(ev.detail, 0))
        elif ev.type in (X.FocusIn, X.FocusOut):
            emit(ev="focus_in" if ev.type == X.FocusIn else "focus_out")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
