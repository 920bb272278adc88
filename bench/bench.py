#!/usr/bin/python3
"""Prints the program's figures beside a bare Qt 6 window's: start-up time, peak memory,
wakeups while a stage counts, and when each window is shown after the click. Windows are
timed by xmapwatch on Xvfb with openbox. Prints figures only; it passes or fails nothing.

    bench.py INFUSOTTO BARE_WINDOW XMAPWATCH [--runs N] [--no-countdown]
"""

import argparse
import os
import signal
import statistics
import sys
import time

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

STAGE = 59.0
WAIT = 20

# What each program shows: its first window's title, the button that starts the countdown
# (client coordinates), the titles in the order they come, and the button that ends it.
PROGRAMS = {
    "infusotto": {
        "first": "Infusotto",
        "start": (16, 72, 81, 33),
        "stages": ["infusotto...", ".........................è passato un solo minuto",
                   "Wait please...sono trascorsi due minuti!",
                   "Il tuo tea è quasi pronto...trascorsi tre minuti.", "Il tuo tea è PRONTO!!!"],
        "end": (128, 200, 81, 33),
    },
    "bare Qt": {
        "first": "Bare Qt window",
        "start": (16, 72, 81, 33),
        "stages": ["bare stage 1", "bare stage 2", "bare stage 3", "bare stage 4", "bare ready"],
        "end": (128, 200, 81, 33),
    },
}


def status_field(pid, field, task=None):
    path = f"/proc/{pid}/task/{task}/status" if task else f"/proc/{pid}/status"
    with open(path) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def thread_switches(pid):
    """Voluntary context switches (wakeups) of each thread: {tid: (name, count)}."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            out[tid] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]))
        except (OSError, KeyError, ValueError):
            pass  # a thread that just ended
    return out


def wakeups_between(before, after, pid):
    """Wakeups of the whole process, of its main thread, and by thread name. A thread that
    ended in between is left out (its last count is gone with it)."""
    by_name = {}
    for tid, (name, n) in after.items():
        by_name[name] = by_name.get(name, 0) + n - before.get(tid, (name, 0))[1]
    main = after[str(pid)][1] - before[str(pid)][1]
    ended = sorted(before[t][0] for t in before if t not in after)
    return {"all": sum(by_name.values()), "main": main, "by_name": by_name, "ended": ended}


def mapped(title):
    return lambda e: e["ev"] == "map" and e["name"] == title


def painted(win):
    return lambda e: e["ev"] == "paint" and e["win"] == win


def centre(on, box):
    x, y, w, h = box
    return on["x"] + x + w // 2, on["y"] + y + h // 2


def start(session, path, spec):
    w = session.watch(exec_argv=[path])
    exec_ev = w.wait_for(lambda e: e["ev"] == "exec", WAIT, what="the start")
    first = w.wait_for(mapped(spec["first"]), WAIT, what=f"{spec['first']!r}")
    paint = w.wait_for(painted(first["win"]), WAIT, first["i"], "the first paint")
    return w, exec_ev, first, paint


def start_up_once(session, path, spec):
    w, exec_ev, first, paint = start(session, path, spec)
    w.pump(0.3)  # the peak of the start-up as a whole
    pid = exec_ev["pid"]
    hwm = status_field(pid, "VmHWM")
    os.kill(pid, signal.SIGTERM)
    w.wait_for(lambda e: e["ev"] == "exit", WAIT, what="the end")
    w.stop()
    return first["t"] - exec_ev["t"], paint["t"] - exec_ev["t"], hwm


def start_up(paths, watcher, runs):
    results = {name: [] for name in paths}
    with XSession(watcher) as session:
        for name, path in paths.items():  # caches warm, not counted
            start_up_once(session, path, PROGRAMS[name])
        for _ in range(runs):
            for name, path in paths.items():
                results[name].append(start_up_once(session, path, PROGRAMS[name]))
    return results


def real_run(name, path, watcher):
    """One whole countdown; the result as a dict."""
    spec = PROGRAMS[name]
    with XSession(watcher) as session:
        w, exec_ev, first, _ = start(session, path, spec)
        pid = exec_ev["pid"]
        w.pump(0.5)
        mark = w.drain()
        session.click(*centre(first, spec["start"]))
        click_at = w.wait_for(lambda e: e["ev"] == "release", WAIT, mark, "the click")["at"]

        samples = {}
        for at in (0.5, 58.5, 60.5):
            w.pump(click_at + at - time.monotonic())
            samples[at] = thread_switches(pid)

        shown = []
        for k, title in enumerate(spec["stages"]):
            e = w.wait_for(mapped(title), k * STAGE + 30 - (time.monotonic() - click_at), mark, repr(title))
            shown.append(e["t"] - click_at)
            last = e
        w.wait_for(painted(last["win"]), WAIT, last["i"], "the ready window's paint")
        w.pump(0.3)
        hwm = status_field(pid, "VmHWM")
        threads = len(os.listdir(f"/proc/{pid}/task"))
        session.click(*centre(last, spec["end"]))
        code = w.wait_for(lambda e: e["ev"] == "exit", WAIT, what="the end").get("code")
    return {
        "shown": shown,
        "quiet": wakeups_between(samples[0.5], samples[58.5], pid),
        "minute": wakeups_between(samples[0.5], samples[60.5], pid),
        "hwm": hwm,
        "threads": threads,
        "exit": code,
    }


def row(label, a, b, verdict=""):
    print(f"{label:<46} {a:>14} {b:>14}   {verdict}")


def within(a, b, share):
    return "met" if a <= b * (1 + share) else "MISSED"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("infusotto")
    ap.add_argument("bare")
    ap.add_argument("watcher")
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--no-countdown", action="store_true")
    args = ap.parse_args()
    paths = {"infusotto": os.path.abspath(args.infusotto), "bare Qt": os.path.abspath(args.bare)}
    watcher = os.path.abspath(args.watcher)

    print(f"start-up: {args.runs} runs of each, alternating ...", flush=True)
    su = start_up(paths, watcher, args.runs)

    # One countdown after the other, each on a display of its own: run side by side,
    # they hold each other back.
    real = {}
    if not args.no_countdown:
        for name, path in paths.items():
            print(f"the countdown of {name}, in real time: about 4 minutes ...", flush=True)
            real[name] = real_run(name, path, watcher)

    i, b = "infusotto", "bare Qt"
    med = {n: [statistics.median(r[k] for r in su[n]) for k in range(3)] for n in su}
    print()
    row("", i, b, "target")
    row("exec to selection window mapped (median, ms)", f"{med[i][0] * 1e3:.1f}", f"{med[b][0] * 1e3:.1f}",
        f"within 10 %: {within(med[i][0], med[b][0], 0.10)}")
    row("exec to first paint (median, ms)", f"{med[i][1] * 1e3:.1f}", f"{med[b][1] * 1e3:.1f}",
        f"within 10 %: {within(med[i][1], med[b][1], 0.10)}")
    row(f"  range over {args.runs} runs (ms)",
        f"{min(r[1] for r in su[i]) * 1e3:.1f}-{max(r[1] for r in su[i]) * 1e3:.1f}",
        f"{min(r[1] for r in su[b]) * 1e3:.1f}-{max(r[1] for r in su[b]) * 1e3:.1f}")
    row("peak memory after start-up (median VmHWM, KiB)", f"{med[i][2]:.0f}", f"{med[b][2]:.0f}",
        f"within 10 %: {within(med[i][2], med[b][2], 0.10)}")
    if real:
        row("peak memory over the countdown (VmHWM, KiB)", real[i]["hwm"], real[b]["hwm"])
        row("threads", real[i]["threads"], real[b]["threads"])
        for key, label in (("quiet", "wakeups 0.5-58.5 s after the click (all/main)"),
                           ("minute", "wakeups 0.5-60.5 s, a tick and a window")):
            wi, wb = real[i][key], real[b][key]
            # A poll once a second would show some 58 here, once in ten seconds 5.
            verdict = ("no periodic wakeup: " + ("met" if wi["all"] <= 3 else "MISSED")) if key == "quiet" else ""
            row(label, f"{wi['all']}/{wi['main']}", f"{wb['all']}/{wb['main']}", verdict)
            for name, w in (("infusotto", wi), ("bare Qt", wb)):
                threads = ", ".join(f"{n} {c}" for n, c in sorted(w["by_name"].items()))
                ended = f"; ended meanwhile: {', '.join(w['ended'])}" if w["ended"] else ""
                print(f"    {name} by thread: {threads}{ended}")
        for k, (ti, tb) in enumerate(zip(real[i]["shown"], real[b]["shown"])):
            label = "ready window shown after the click (s)" if k == 4 else f"stage {k + 1} window shown after the click (s)"
            verdict = f"at most 236.015: {'met' if ti <= 236.015 else 'MISSED'}" if k == 4 else ""
            row(label, f"{ti:.4f}", f"{tb:.4f}", verdict)
        row("exit code after Fine", real[i]["exit"], real[b]["exit"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
