#!/usr/bin/python3
"""Prints how long the program takes to map and paint its first window on four session
buses: none (DBUS_SESSION_BUS_ADDRESS=disabled:), a socket that accepts and says nothing,
one that completes the login and answers no call (tests/e2e/stalled_bus.py), and a normal
dbus-daemon. Median of interleaved rounds, and each against the start with no bus. Prints
figures only.

    bus_startup.py INFUSOTTO XMAPWATCH [--rounds N]
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

STALLED_BUS = os.path.join(HERE, "..", "tests", "e2e", "stalled_bus.py")
TITLE = "Infusotto"
WAIT = 60
KINDS = ("none", "silent", "login", "normal")


def bus_address(session, kind):
    if kind == "none":
        return "disabled:"
    if kind == "normal":
        return session.session_bus()
    proc = session.spawn(["/usr/bin/python3", STALLED_BUS, os.path.join(session.tmp, f"{kind}.sock"), kind],
                         name=f"bus-{kind}", stdout=subprocess.PIPE)
    return proc.stdout.readline().decode().strip()


def once(session, program, address):
    w = session.watch(exec_argv=[program], env=session.env(DBUS_SESSION_BUS_ADDRESS=address))
    started = w.wait_for(lambda e: e["ev"] == "exec", WAIT, what="the start")
    first = w.wait_for(lambda e: e["ev"] == "map" and e["name"] == TITLE, WAIT, what="the first window")
    paint = w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == first["win"], WAIT, first["i"], "its paint")
    os.kill(started["pid"], signal.SIGTERM)
    w.wait_for(lambda e: e["ev"] == "exit", WAIT, what="the end")
    w.stop()
    return first["t"] - started["t"], paint["t"] - started["t"]


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("watcher")
    parser.add_argument("--rounds", type=int, default=10)
    args = parser.parse_args(argv[1:])
    results = {kind: [] for kind in KINDS}
    with XSession(args.watcher) as session:
        addresses = {kind: bus_address(session, kind) for kind in KINDS}
        for kind in KINDS:  # caches warm, not counted
            once(session, args.program, addresses[kind])
        for k in range(args.rounds):
            for kind in (KINDS if k % 2 == 0 else KINDS[::-1]):
                results[kind].append(once(session, args.program, addresses[kind]))
    base = statistics.median(m for m, _ in results["none"])
    print(f"{'bus':8} {'map ms':>8} {'paint ms':>9} {'map / none':>11}   ({args.rounds} rounds, median)")
    for kind in KINDS:
        maps = statistics.median(m for m, _ in results[kind])
        paints = statistics.median(p for _, p in results[kind])
        print(f"{kind:8} {maps * 1000:8.1f} {paints * 1000:9.1f} {maps / base:11.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
