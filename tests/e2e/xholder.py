#!/usr/bin/python3
"""Another program on the desktop: a plain X client with a window of its own that a person
types into. It prints one JSON line when its window is mapped and one for each key press it
receives ({"ev": "key", "keysym": N}), so a test can tell where the keyboard went. Like a
toolkit's window it stamps each key press and click in _NET_WM_USER_TIME, which tells the
window manager when the person last used it.

    xholder.py TITLE [X Y WIDTH HEIGHT]
"""

import json
import sys

from Xlib import X, Xatom, display


def emit(**fields):
    print(json.dumps(fields), flush=True)


def main(argv):
    title = argv[1] if len(argv) > 1 else "Altro programma"
    x, y, width, height = map(int, argv[2:6]) if len(argv) >= 6 else (40, 600, 320, 200)
    d = display.Display()
    screen = d.screen()
    win = screen.root.create_window(x, y, width, height, 1, screen.root_depth,
                                    background_pixel=screen.white_pixel,
                                    event_mask=X.KeyPressMask | X.ButtonPressMask | X.StructureNotifyMask
                                    | X.FocusChangeMask)
    win.set_wm_name(title)
    win.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8, title.encode())
    win.set_wm_class("altro", "Altro")
    win.set_wm_hints(flags=1, input=1)  # InputHint: it takes the keyboard when focused
    win.set_wm_normal_hints(flags=1, x=x, y=y)  # USPosition: where it asks to be
    win.change_property(d.intern_atom("WM_PROTOCOLS"), Xatom.ATOM, 32, [d.intern_atom("WM_DELETE_WINDOW")])
    user_time = d.intern_atom("_NET_WM_USER_TIME")
    win.map()
    d.flush()
    while True:
        ev = d.next_event()
        if ev.type == X.MapNotify:
            emit(ev="mapped", win=win.id)
        elif ev.type in (X.KeyPress, X.ButtonPress):
            win.change_property(user_time, Xatom.CARDINAL, 32, [ev.time])
            d.flush()
            if ev.type == X.KeyPress:
                emit(ev="key", keysym=d.keycode_to_keysym(ev.detail, 0))
        elif ev.type in (X.FocusIn, X.FocusOut):
            emit(ev="focus_in" if ev.type == X.FocusIn else "focus_out")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
