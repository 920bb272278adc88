#!/usr/bin/python3
"""The brew on the program's dock entry, as KDE Plasma's task manager, Dash to Dock and
Plank read it: every com.canonical.Unity.LauncherEntry Update the program sends over a
whole shortened brew, seen by a dock of the test's own on a private session bus, up to
the clear sent as the program ends. The program runs with the notification tests' shims.

    launcher_entry_test.py PROGRAM XMAPWATCH WINDOWS_JSON CASE
    launcher_entry_test.py --list
    launcher_entry_test.py --dock ADDRESS     the dock: a JSON line per Update
"""

import json
import os
import subprocess
import sys
import types

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import WAIT, Run, app_map, tea_button, whole_runs  # noqa: E402
from notification_test import (STAGE_MS, away_at_the_ready_moment, close_without_activating, fine,  # noqa: E402
                               program_env)
from xsession import JsonLines, XSession  # noqa: E402

ENTRY = "application://it.infusotto.infusotto.desktop"
INTERFACE = "com.canonical.Unity.LauncherEntry"
STAGES = ["0 shown", "0.25 shown", "0.5 shown", "0.75 shown"]


def dock(address):
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)

    def update(uri, properties, path=None, sender=None):
        print(json.dumps({"ev": "update", "uri": str(uri), "path": str(path), "sender": str(sender),
                          "properties": {str(k): (bool(v) if isinstance(v, dbus.Boolean) else float(v))
                                         for k, v in properties.items()}}), flush=True)

    bus.add_signal_receiver(update, "Update", INTERFACE, path_keyword="path", sender_keyword="sender")
    bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping", "", [])
    print(json.dumps({"ev": "ready"}), flush=True)
    GLib.MainLoop().run()


class Dock:
    def __init__(self, session):
        proc = session.spawn(["/usr/bin/python3", os.path.abspath(__file__), "--dock", session.bus_address],
                             name="dock", stdout=subprocess.PIPE)
        self.lines = JsonLines(proc)
        self.lines.wait_for(lambda e: e["ev"] == "ready", WAIT, "the dock on the bus")

    def seen(self):
        """What the dock shows after each Update, as "0.25 shown", "1 shown urgent", once
        the program has cleared its entry (or a moment has passed)."""
        try:
            self.lines.wait_for(lambda e: e["ev"] == "update" and not e["properties"]["progress-visible"], 2,
                                "the entry cleared")
        except AssertionError:
            pass  # the comparison says what is missing
        seen = []
        for e in self.lines.events:
            if e["ev"] != "update":
                continue
            p = e["properties"]
            assert e["uri"] == ENTRY, f"an Update for {e['uri']!r}, not the program's desktop entry"
            assert e["path"].startswith("/"), f"an Update on {e['path']!r}"
            text = f"{p['progress']:g} {'shown' if p['progress-visible'] else 'hidden'}"
            seen.append(text + (" urgent" if p["urgent"] else ""))
        return seen


def case_behind_another_program(run, dock):
    """The ready window opens behind another program: urgent until it is activated."""
    form6, _ = away_at_the_ready_moment(run)
    run.s.xdotool("windowactivate", "--sync", form6["win"])
    run.s.wait_until(lambda: run.s.active_window() == form6["win"], WAIT, "the ready window to be active")
    run.w.pump(0.3)
    fine(run, form6)
    expected = STAGES + ["0.75 shown urgent", "1 shown urgent", "1 shown", "0 hidden"]
    assert dock.seen() == expected, f"the dock saw {dock.seen()}, expected {expected}"


def case_closed_unseen(run, dock):
    """The ready window closed from the taskbar, never activated: the end clears the mark too."""
    form6, _ = away_at_the_ready_moment(run)
    for win in [e["win"] for e in run.w.events if app_map()(e)]:
        close_without_activating(run.s, win)
    code = run.ended()
    assert code == 0, f"exit code {code} after the last window was closed"
    expected = STAGES + ["0.75 shown urgent", "1 shown urgent", "0 hidden"]
    assert dock.seen() == expected, f"the dock saw {dock.seen()}, expected {expected}"


def case_program_active(run, dock):
    s = run.s
    release = run.click(run.form1, tea_button("black"))
    form6 = run.w.wait_for(app_map("Form6"), 4 * STAGE_MS / 1000 + WAIT, release["i"], "the ready window")
    s.wait_until(lambda: s.active_window() == form6["win"], WAIT, "the ready window to be active")
    fine(run, form6)
    expected = STAGES + ["1 shown", "0 hidden"]
    assert dock.seen() == expected, f"the dock saw {dock.seen()}, expected {expected}"


CASES = {
    "dock_entry_behind_another_program": case_behind_another_program,
    "dock_entry_closed_unseen": case_closed_unseen,
    "dock_entry_program_active": case_program_active,
}


def run_case(case, program, watcher):
    with XSession(watcher) as session:
        session.session_bus(services=False)
        recorder = Dock(session)
        env, _log = program_env(session)
        watch = session.watch()
        try:
            case(Run(session, watch, program, types.SimpleNamespace(env=env)), recorder)
        except AssertionError:
            print("--- watcher ---\n" + watch.log(), file=sys.stderr)
            print("--- program ---\n" + session.output("infusotto"), file=sys.stderr)
            print("--- dock ---\n" + "\n".join(json.dumps(e) for e in recorder.lines.events), file=sys.stderr)
            raise


def main(argv):
    if argv[1:2] == ["--dock"]:
        dock(argv[2])
        return 0
    return whole_runs(argv, CASES, run_case)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
