#!/usr/bin/python3
"""Prints the program's figures beside a hand-written Qt 6 lookalike of its selection window
and a bare xcb window: start-up to the window's map and first paint, peak memory, wakeups
while idle (the caret in the text field too, and once it has stopped blinking) and while a
stage counts, and when each countdown window is shown after the
click. Windows are timed by xmapwatch on Xvfb with openbox. Prints figures only; it passes
or fails nothing.

    bench.py INFUSOTTO LOOKALIKE XCB_WINDOW XMAPWATCH [--minimal MINIMAL] [--rounds N]
             [--countdowns N] [--no-countdown] [--no-idle] [--display N]
             [--stage-ms MS --shim STAGE_SHIM] [--trace PATH_TRACE]

--minimal adds the minimal Qt program (the selection window alone, in the design font) to
the start-up rounds: the CPU time each spends until its window is viewable (mapped and
painted once), median of the interleaved rounds, and their ratio against the goal.

--stage-ms shortens the countdown for a quick check (the program through STAGE_SHIM, an
LD_PRELOAD that shortens its 59 s timers); the real measurement is real time. --trace
preloads PATH_TRACE into the program during the countdowns and prints where the ready
window's time after 236 s goes.

Every program runs with the same environment: a private HOME and XDG dirs, and no session
bus (DBUS_SESSION_BUS_ADDRESS=disabled:, checked afterwards: nothing may have started one).
"""

import argparse
import os
import signal
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

STAGE = 59.0
WAIT = 20
IDLE = 60.0
START_GOAL = 1.05  # at most this times the lookalike
CPU_GOAL = 1.05  # CPU time to a viewable window: at most this times the minimal program
READY_GOAL_MS = 10.0  # the ready window mapped at most this long after 236 s
CARET_TIMEOUT = 10.0  # the caret blinks this long after the last input, then stops
CARET_GOAL = 0  # wakeups per minute once it has stopped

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
    "lookalike": {
        "first": "Lookalike",
        "start": (16, 72, 81, 33),
        "stages": ["lookalike stage 1", "lookalike stage 2", "lookalike stage 3", "lookalike stage 4",
                   "lookalike ready"],
        "end": (128, 200, 81, 33),
    },
    "minimal": {
        "first": "Minimal",
        "start": (16, 72, 81, 33),
        "stages": [],
        "end": None,
    },
    "xcb": {
        "first": "xcb window",
        "start": (16, 72, 81, 33),
        "stages": [f"xcb stage {k}" for k in range(1, 6)],
        "end": None,
    },
}


class Bench:
    def __init__(self, paths, watcher, display, shim, trace=None):
        self.trace = trace
        self.paths = paths
        self.watcher = watcher
        self.next_display = display
        self.shim = shim
        self.lock = threading.Lock()

    def session(self):
        with self.lock:
            number = self.next_display
            if number is not None:
                self.next_display += 1
        return XSession(self.watcher, display=number)

    def argv(self, name, log=None):
        stage_ms = str(round(STAGE * 1000))
        if name == "xcb" and log:
            return [self.paths[name], "--chain", stage_ms, "5", log]
        if name == "lookalike" and self.shim:
            return [self.paths[name], stage_ms]
        return [self.paths[name]]

    def environment(self, session, trace_log=None):
        env = session.env(DBUS_SESSION_BUS_ADDRESS="disabled:")
        preload = []
        if self.shim:  # reaches the program only: xmapwatch makes no timerfd
            preload.append(self.shim)
            env.update(BENCH_STAGE_MS=str(round(STAGE * 1000)))
        if trace_log:  # xmapwatch makes no timerfd and maps no window; its own reads are not noted
            preload.append(self.trace)
            env.update(PATH_TRACE_LOG=trace_log)
        if preload:
            env.update(LD_PRELOAD=":".join(preload))
        return env


def check_no_bus(session, name):
    """The guard: a program that found no bus must not have started one (dbus-launch
    writes ~/.dbus)."""
    if os.path.exists(os.path.join(session.tmp, "home", ".dbus")):
        raise AssertionError(f"{name} started a session bus")


def status_field(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def cpu_seconds(pid):
    """CPU time the process has run, all its threads, from the scheduler's nanoseconds."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that just ended
    return total / 1e9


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


def wakeups_between(before, after):
    """Wakeups of the whole process and by thread name; a thread that ended in between is
    left out (its last count is gone with it)."""
    by_name = {}
    for tid, (name, n) in after.items():
        by_name[name] = by_name.get(name, 0) + n - before.get(tid, (name, 0))[1]
    return {"all": sum(by_name.values()), "by_name": by_name}


def mapped(title):
    return lambda e: e["ev"] == "map" and e["name"] == title


def painted(win):
    return lambda e: e["ev"] == "paint" and e["win"] == win


def centre(on, box):
    x, y, w, h = box
    return on["x"] + x + w // 2, on["y"] + y + h // 2


def start(bench, session, argv, spec, trace_log=None):
    w = session.watch(exec_argv=argv, env=bench.environment(session, trace_log))
    try:
        exec_ev = w.wait_for(lambda e: e["ev"] == "exec", WAIT, what="the start")
        first = w.wait_for(mapped(spec["first"]), WAIT, what=f"{spec['first']!r}")
        paint = w.wait_for(painted(first["win"]), WAIT, first["i"], "the first paint")
    except AssertionError as e:
        raise AssertionError(f"{e}; what the watcher saw:\n{w.log()}") from e
    return w, exec_ev, first, paint


def stop(session, w, pid, name):
    os.kill(pid, signal.SIGTERM)
    w.wait_for(lambda e: e["ev"] == "exit", WAIT, what="the end")
    w.stop()
    check_no_bus(session, name)


def caret_into_text_field(session, first):
    """The first window active again, and Tab from its first button into the text field."""
    session.xdotool("windowactivate", "--sync", first["win"])
    session.key("Tab")


# -- start-up -----------------------------------------------------------------------------

def start_up_once(bench, session, name):
    w, exec_ev, first, paint = start(bench, session, bench.argv(name), PROGRAMS[name])
    pid = exec_ev["pid"]
    cpu = cpu_seconds(pid)  # at once: the window has just become viewable
    w.pump(0.3)  # the peak of the start-up as a whole
    hwm = status_field(pid, "VmHWM")
    stop(session, w, pid, name)
    return {"map": first["t"] - exec_ev["t"], "paint": paint["t"] - exec_ev["t"], "hwm": hwm, "cpu": cpu}


def start_up(bench, rounds):
    names = ("infusotto", "lookalike", "xcb") + (("minimal",) if "minimal" in bench.paths else ())
    results = {name: [] for name in names}
    with bench.session() as session:
        for name in names:  # caches warm, not counted
            start_up_once(bench, session, name)
        for k in range(rounds):
            order = names if k % 2 == 0 else names[::-1]  # neither always goes first
            for name in order:
                results[name].append(start_up_once(bench, session, name))
    return results


# -- idle wakeups -------------------------------------------------------------------------

def idle_run(bench, name):
    with bench.session() as session:
        w, exec_ev, first, _ = start(bench, session, bench.argv(name), PROGRAMS[name])
        pid = exec_ev["pid"]
        w.pump(1.0)
        out = {}
        for label in ("no caret", "caret", "caret after timeout"):
            if label == "caret":
                caret_into_text_field(session, first)
                caret_at = time.monotonic()
                w.pump(1.0)
            if label == "caret after timeout":
                w.pump(caret_at + CARET_TIMEOUT + 1.0 - time.monotonic())
            before = thread_switches(pid)
            w.pump(IDLE)
            out[label] = wakeups_between(before, thread_switches(pid))
        stop(session, w, pid, name)
    return out


# -- the countdown ------------------------------------------------------------------------

def countdown_run(bench, name):
    spec = PROGRAMS[name]
    with bench.session() as session:
        log = os.path.join(session.tmp, "ticks.log")
        try:
            return countdown_in(bench, session, name, spec, log)
        except AssertionError as e:
            raise AssertionError(f"{e}\n" + "\n".join(session.output(n) for n in ("xmapwatch", "Xvfb", "openbox"))) from e


def countdown_in(bench, session, name, spec, log):
    """One whole countdown. Each window timed from the click's X timestamp."""
    trace_log = os.path.join(session.tmp, "path.log") if bench.trace and name != "xcb" else None
    w, exec_ev, first, _ = start(bench, session, bench.argv(name, log), spec, trace_log)
    pid = exec_ev["pid"]
    w.pump(0.5)
    mark = w.drain()
    session.click(*centre(first, spec["start"]))
    click_at = w.wait_for(lambda e: e["ev"] == "release", WAIT, mark, "the click")["at"]

    result = {"map": [], "paint": [], "wakeups": {}, "click_at": click_at}
    # Wakeups over 57 s of a counting stage: stage 1 with the focus on its hide button,
    # stage 2 with the caret in the selection window's text field.
    windows = {"no caret": (1.0, STAGE - 1.0), "caret": (STAGE + 1.5, 2 * STAGE - 0.5)}
    samples = {}

    def sample_at(label, end):
        w.pump(click_at + windows[label][end] - time.monotonic())
        if end == 0:
            samples[label] = thread_switches(pid)
        else:
            result["wakeups"][label] = wakeups_between(samples[label], thread_switches(pid))

    for k, title in enumerate(spec["stages"]):
        if name != "xcb" and k in (1, 2):
            sample_at("no caret" if k == 1 else "caret", 1)
        e = w.wait_for(mapped(title), k * STAGE + WAIT - (time.monotonic() - click_at), mark, repr(title))
        p = w.wait_for(painted(e["win"]), WAIT, e["i"], f"the paint of {title!r}")
        result["map"].append(e["t"] - click_at - k * STAGE)
        result["paint"].append(p["t"] - click_at - k * STAGE)
        last = e
        if name != "xcb" and k == 0:
            sample_at("no caret", 0)
        if name != "xcb" and k == 1:
            w.pump(click_at + STAGE + 0.5 - time.monotonic())
            caret_into_text_field(session, first)
            sample_at("caret", 0)
    w.pump(0.3)
    result["hwm"] = status_field(pid, "VmHWM")
    result["threads"] = len(os.listdir(f"/proc/{pid}/task"))
    if name == "xcb":
        # "k due woke": the tick's own lateness, and the window's map after the wakeup
        with open(log) as f:
            ticks = [line.split() for line in f]
        result["woke"] = [float(woke) - float(due) for _, due, woke in ticks]
        result["after_wake"] = [e - (float(woke) - click_at - k * STAGE)
                                for k, (e, (_, _, woke)) in enumerate(zip(result["map"], ticks))]
        result["after_wake_paint"] = [p - (float(woke) - click_at - k * STAGE)
                                      for k, (p, (_, _, woke)) in enumerate(zip(result["paint"], ticks))]
        stop(session, w, pid, name)
    else:
        if trace_log:
            result["path"] = ready_path(trace_log, click_at, click_at + 4 * STAGE + result["map"][4], last["win"],
                                        with_timers=name == "infusotto")
        session.click(*centre(last, spec["end"]))
        result["exit"] = w.wait_for(lambda e: e["ev"] == "exit", WAIT, what="the end").get("code")
        w.stop()
        check_no_bus(session, name)
    return result


PATH_STEPS = [
    ("click", "the click's release read by the program"),
    ("to_create", "(release read to stage 1's X window created)"),
    ("to_arm", "release read to stage 1's timer armed"),
    ("wakeups", "4 stage timers: wakeup beyond due, sum"),
    ("handlers", "3 ticks to the next stage's timer armed, sum"),
    ("show", "4th tick to the ready window's map request"),
    ("wm", "map request to MapNotify: openbox and X"),
]


def ready_path(trace_log, click_at, mapnotify, ready_win, with_timers):
    """Where the ready window's time beyond 236 s goes, from the path trace (seconds). A
    program without timerfds gets only the click's part: to its first window's creation."""
    events = []
    with open(trace_log) as f:
        for line in f:
            kind, *rest = line.split()
            if kind == "release":
                events.append((kind, float(rest[0]), None))
            elif kind == "arm":
                events.append((kind, float(rest[1]), int(rest[2])))
            elif kind in ("expiry", "create", "map"):
                events.append((kind, float(rest[1]), int(rest[0])))

    def first(kind, after, pred=lambda v: True):
        return next(t for k, t, v in events if k == kind and t >= after and pred(v))

    release = first("release", click_at - 0.05)
    created = first("create", release)
    if not with_timers:
        return {"click": release - click_at, "to_create": created - release}
    arms, expiries = [first("arm", release, lambda ms: ms > 0)], []
    for k in range(4):
        expiries.append(first("expiry", arms[-1]))
        if k < 3:
            arms.append(first("arm", expiries[-1], lambda ms: ms > 0))
    map_call = first("map", expiries[-1], lambda win: win == ready_win)
    return {
        "click": release - click_at,
        "to_create": created - release,
        "to_arm": arms[0] - release,
        "wakeups": sum(e - (a + STAGE) for a, e in zip(arms, expiries)),
        "handlers": sum(a - e for e, a in zip(expiries, arms[1:])),
        "show": map_call - expiries[-1],
        "wm": mapnotify - map_call,
    }


def side_by_side(bench, names, stagger):
    """The programs' countdowns in the same minutes, each on a display of its own, started
    a few seconds apart so that their ticks do not meet."""
    results, errors = {}, []

    def one(name, delay):
        time.sleep(delay)
        try:
            results[name] = countdown_run(bench, name)
        except BaseException as e:  # reported after the others have finished
            errors.append(f"{name}: {e!r}")

    threads = [threading.Thread(target=one, args=(n, k * stagger)) for k, n in enumerate(names)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise AssertionError("; ".join(errors))
    return results


def in_parallel(fn, names):
    results, errors = {}, []

    def one(name):
        try:
            results[name] = fn(name)
        except BaseException as e:
            errors.append(f"{name}: {e}")

    threads = [threading.Thread(target=one, args=(n,)) for n in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise AssertionError("; ".join(errors))
    return results


# -- printing -----------------------------------------------------------------------------

def fig(values, scale=1.0, digits=1):
    v = [x * scale for x in values]
    return f"{statistics.median(v):.{digits}f} [{min(v):.{digits}f}-{max(v):.{digits}f}] n={len(v)}"


def row(label, a, b, ratio="", goal=""):
    print(f"{label:<56} {a:>28} {b:>28} {ratio:>7}  {goal}")


def verdict(ratio, goal):
    return f"goal {goal:g}: {'met' if ratio <= goal else 'MISSED'}"


def load():
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("infusotto")
    ap.add_argument("lookalike")
    ap.add_argument("xcb")
    ap.add_argument("watcher")
    ap.add_argument("--minimal", help="the minimal Qt program, for the CPU time to a viewable window")
    ap.add_argument("--rounds", type=int, default=32)
    ap.add_argument("--countdowns", type=int, default=3)
    ap.add_argument("--no-countdown", action="store_true")
    ap.add_argument("--no-idle", action="store_true")
    ap.add_argument("--display", type=int, help="the first display number to take (default: Xvfb picks)")
    ap.add_argument("--stage-ms", type=int, help="a shortened stage, for quick checks")
    ap.add_argument("--shim", help="the stage shim, needed with --stage-ms")
    ap.add_argument("--trace", help="the path trace, preloaded into the program during the countdowns")
    args = ap.parse_args()
    global STAGE, IDLE
    if args.stage_ms:
        IDLE = args.stage_ms / 1000
        if not args.shim:
            ap.error("--stage-ms needs --shim")
        STAGE = args.stage_ms / 1000
    shim = os.path.abspath(args.shim) if args.stage_ms else None
    paths = {"infusotto": os.path.abspath(args.infusotto), "lookalike": os.path.abspath(args.lookalike),
             "xcb": os.path.abspath(args.xcb)}
    if args.minimal:
        paths["minimal"] = os.path.abspath(args.minimal)
    bench = Bench(paths, os.path.abspath(args.watcher), args.display, shim,
                  os.path.abspath(args.trace) if args.trace else None)
    loads = [f"start: {load()}"]

    print(f"start-up: {args.rounds} interleaved rounds ...", flush=True)
    su = start_up(bench, args.rounds)
    loads.append(f"after start-up: {load()}")

    idle = {}
    if not args.no_idle:
        print(f"wakeups while idle: {IDLE:.0f} s without a caret, {IDLE:.0f} s with one, {IDLE:.0f} s once it has "
              "stopped blinking, both programs at once ...",
              flush=True)
        idle = in_parallel(lambda n: idle_run(bench, n), ("infusotto", "lookalike"))
        loads.append(f"after idle: {load()}")

    runs = []
    if not args.no_countdown:
        for r in range(args.countdowns):
            print(f"countdown {r + 1} of {args.countdowns}: infusotto, lookalike and xcb side by side, "
                  f"{4 * STAGE:g} s ...", flush=True)
            runs.append(side_by_side(bench, ("infusotto", "lookalike", "xcb"), 3.0))
            loads.append(f"after countdown {r + 1}: {load()}")

    i, l, x = "infusotto", "lookalike", "xcb"
    print()
    row("", i, l, "ratio", "goal")
    for key, label in (("map", "exec to selection window mapped (ms)"), ("paint", "exec to its first paint (ms)")):
        a = [r[key] for r in su[i]]
        b = [r[key] for r in su[l]]
        ratio = statistics.median(a) / statistics.median(b)
        row(label, fig(a, 1e3), fig(b, 1e3), f"{ratio:.3f}", verdict(ratio, START_GOAL))
    a = [r["hwm"] for r in su[i]]
    b = [r["hwm"] for r in su[l]]
    ratio = statistics.median(a) / statistics.median(b)
    row("peak memory after start-up (VmHWM, KiB)", fig(a, digits=0), fig(b, digits=0), f"{ratio:.3f}",
        verdict(ratio, START_GOAL))
    if "minimal" in su:
        a = [r["cpu"] for r in su[i]]
        b = [r["cpu"] for r in su["minimal"]]
        ratio = statistics.median(a) / statistics.median(b)
        row("CPU time to a viewable selection window (ms)", fig(a, 1e3), fig(b, 1e3), f"{ratio:.3f}",
            verdict(ratio, CPU_GOAL) + " (against the minimal Qt program)")
        row("  the lookalike, for comparison (ms)", fig([r["cpu"] for r in su[l]], 1e3), "")
    row("  bare xcb window: exec to map / paint (ms)", fig([r["map"] for r in su[x]], 1e3),
        fig([r["paint"] for r in su[x]], 1e3))

    if args.stage_ms:
        print(f"SHORTENED COUNTDOWN: stages of {args.stage_ms} ms; a quick check, not the measurement")
    if runs:
        ready_i = [run[i]["map"][4] for run in runs]
        ratio = statistics.median(ready_i) * 1e3 / READY_GOAL_MS
        total = f"{4 * STAGE:g} s"
        row(f"ready window mapped beyond {total} (ms)", fig(ready_i, 1e3), fig([run[l]["map"][4] for run in runs], 1e3),
            f"{ratio:.3f}", f"goal {READY_GOAL_MS:g} ms: {'met' if ratio <= 1 else 'MISSED'}")
        row(f"  its first paint beyond {total} (ms)", fig([run[i]["paint"][4] for run in runs], 1e3),
            fig([run[l]["paint"][4] for run in runs], 1e3))
        for k in range(4):
            row(f"  stage {k + 1} window mapped beyond {k * STAGE:g} s (ms)", fig([run[i]["map"][k] for run in runs], 1e3),
                fig([run[l]["map"][k] for run in runs], 1e3))
        print("  bare xcb chain, the X server's and openbox's share (every window, all runs):")
        xs = [run[x] for run in runs]
        row("    timerfd wakeup beyond its due time (ms)", fig([v for r in xs for v in r["woke"]], 1e3), "")
        row("    wakeup to MapNotify (ms)", fig([v for r in xs for v in r["after_wake"]], 1e3), "")
        row("    wakeup to first paint (ms)", fig([v for r in xs for v in r["after_wake_paint"]], 1e3), "")
        row(f"    ready window mapped beyond {total} (ms)", fig([r["map"][4] for r in xs], 1e3), "")
        if all("path" in run[i] for run in runs):
            print(f"  where infusotto's ready window time beyond {total} goes (path trace):")
            for key, label in PATH_STEPS:
                theirs = [run[l]["path"][key] for run in runs if key in run[l].get("path", {})]
                row(f"    {label} (ms)", fig([run[i]["path"][key] for run in runs], 1e3),
                    fig(theirs, 1e3) if theirs else "")
            row("    sum, the part in brackets left out (ms)",
                fig([sum(v for k, v in run[i]["path"].items() if k != "to_create") for run in runs], 1e3), "")
        row("peak memory over the countdown (VmHWM, KiB)", fig([run[i]["hwm"] for run in runs], digits=0),
            fig([run[l]["hwm"] for run in runs], digits=0))
        row("threads", fig([run[i]["threads"] for run in runs], digits=0),
            fig([run[l]["threads"] for run in runs], digits=0))
        for label, what in (("no caret", "focus on a button"), ("caret", "caret in the text field")):
            row(f"wakeups in {STAGE - 2:g} s while a stage counts, {what}",
                fig([run[i]["wakeups"][label]["all"] for run in runs], digits=0),
                fig([run[l]["wakeups"][label]["all"] for run in runs], digits=0))
        row("exit code after Fine", str([run[i]["exit"] for run in runs]), str([run[l]["exit"] for run in runs]))
    for label, what in (("no caret", "focus on a button"), ("caret", "caret in the text field"),
                        ("caret after timeout", f"caret in the text field, {CARET_TIMEOUT:g} s after the last input")):
        if idle:
            row(f"wakeups in {IDLE:.0f} s idle, {what}", str(idle[i][label]["all"]), str(idle[l][label]["all"]))
            for name in (i, l):
                threads = ", ".join(f"{n} {c}" for n, c in sorted(idle[name][label]["by_name"].items()))
                print(f"    {name} by thread: {threads}")
    if idle:
        per_minute = idle[i]["caret after timeout"]["all"] * 60.0 / IDLE
        row("  its caret stopped: wakeups per minute", f"{per_minute:.0f}",
            f"{idle[l]['caret after timeout']['all'] * 60.0 / IDLE:.0f}", "",
            f"goal {CARET_GOAL}: {'met' if per_minute <= CARET_GOAL else 'MISSED'}")
    print()
    print("machine: " + "; ".join(loads))
    print(f"environment of both programs: private HOME and XDG dirs, QT_QPA_PLATFORM=xcb, "
          f"DBUS_SESSION_BUS_ADDRESS=disabled:, no bus started (checked)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
