#!/usr/bin/python3
"""The ready moment announced: while another program has the keyboard, the ready window
opens with one desktop notification, received here by the tests' own notification service
(notification_server.py) on a private session bus. The program runs with its stage timers
shortened (the benchmark's stage shim) and its libcanberra play calls recorded
(canberra_shim.cpp); both are LD_PRELOADed, as INFUSOTTO_E2E_PRELOAD lists them.

    notification_test.py PROGRAM XMAPWATCH WINDOWS_JSON CASE
    notification_test.py --list
"""

import hashlib
import json
import os
import secrets
import signal
import subprocess
import sys
import threading
import time
import types

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import DESIGN, WAIT, Run, app_map, tea_button, whole_runs  # noqa: E402
from no_trace_test import MARK, Folders, QuietRun, marked_processes, private_env  # noqa: E402
from xsession import JsonLines, XSession  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "notification_server.py")
STAGE_MS = 2000  # each stage; the ready window comes four of them after the tea click
READY = "Il tuo tea è PRONTO!!!"
BODY = "Sono passati quattro minuti: togli il tè dall'acqua e premi Fine per chiudere."
DESKTOP_ENTRY = "it.infusotto.infusotto"
SOUND = "complete"
SOUND_THEME = "/usr/share/sounds/freedesktop/stereo"

class Service:
    """The tests' notification service; its calls are in .calls as they arrive."""

    def __init__(self, session, *args):
        self.proc = session.spawn(["/usr/bin/python3", SERVER, *args], name="notifications", stdout=subprocess.PIPE)
        self.lines = JsonLines(self.proc)
        self.lines.wait_for(lambda e: e["ev"] == "ready", WAIT, "notification service on the bus")

    def calls(self, method=None):
        self.lines.pump(0)
        return [e for e in self.lines.events if e["ev"] == "call" and method in (None, e["method"])]

    def wait_call(self, method, pred=lambda e: True):
        return self.lines.wait_for(lambda e: e["ev"] == "call" and e["method"] == method and pred(e), WAIT,
                                   f"{method} call")

    def invoke_default(self):
        self.proc.send_signal(signal.SIGUSR1)
        self.lines.wait_for(lambda e: e["ev"] == "invoked", WAIT, "the default action invoked")


def program_env(session, extra=None):
    """The shims and their settings, for a program started in the session."""
    log = os.path.join(session.tmp, "canberra.log")
    env = {
        "LD_PRELOAD": os.environ["INFUSOTTO_E2E_PRELOAD"],
        "BENCH_STAGE_MS": str(STAGE_MS),
        "INFUSOTTO_CANBERRA_LOG": log,
        # The shims come before a sanitizer build's runtime; nothing of theirs needs it first.
        "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])),
        **(extra or {}),
    }
    return env, log


def sounds(log):
    try:
        with open(log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]
    except FileNotFoundError:
        return []


def away_at_the_ready_moment(run, service=None):
    """A brew started, then another program takes the keyboard; returns the map events of
    the ready window and the other program's handle once the ready window is painted. The
    service is reached by nothing before that moment."""
    s = run.s
    release = run.click(run.form1, tea_button("black"))
    run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
    other = s.other_program()
    s.xdotool("windowactivate", "--sync", other.win)
    s.wait_until(lambda: s.active_window() == other.win, WAIT, "the other program to be active")
    stages = [run.w.wait_for(app_map(f"Form{n}"), STAGE_MS / 1000 + WAIT, release["i"], f"stage window Form{n}")
              for n in (3, 4, 5)]
    assert s.active_window() == other.win, "a stage window took the keyboard from the other program"
    if service is not None:
        assert not service.calls(), f"the notification service was reached before the ready moment: {service.calls()}"
    form6 = run.w.wait_for(app_map("Form6"), STAGE_MS / 1000 + WAIT, stages[-1]["i"], "the ready window")
    run.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == form6["win"], WAIT, form6["i"],
                   "the ready window to be painted")
    return form6, other


def icon_digest(size):
    """The digest of the program's icon of this size as unpremultiplied RGBA rows."""
    from PIL import Image
    with Image.open(os.path.join(HERE, "..", "..", "assets", "icons", f"infusotto-{size}.png")) as icon:
        return hashlib.sha256(icon.convert("RGBA").tobytes()).hexdigest()


def check_notify(notify):
    args = notify["args"]
    hints = args["hints"]
    expected = {"app_name": "Infusotto", "summary": READY, "app_icon": DESKTOP_ENTRY, "replaces_id": 0}
    faults = [f"{k} {args[k]!r}, expected {v!r}" for k, v in expected.items() if args[k] != v]
    if hints.get("desktop-entry") != DESKTOP_ENTRY:
        faults.append(f"desktop-entry hint {hints.get('desktop-entry')!r}")
    if hints.get("sound-name") != SOUND or not os.path.exists(f"{SOUND_THEME}/{SOUND}.oga"):
        faults.append(f"sound-name hint {hints.get('sound-name')!r}, not the sound theme's {SOUND!r}")
    width, height, _stride, alpha, bits, channels, data = hints.get("image-data", [0] * 7)
    if not (width == height >= 32 and alpha and (bits, channels) == (8, 4) and notify["args"]["image_data_fits"]):
        faults.append(f"image-data hint {hints.get('image-data')!r} is not a whole RGBA icon")
    elif data["sha256"] != icon_digest(width):
        faults.append(f"image-data hint: not the program's {width} px icon")
    if "default" not in args["actions"][::2]:
        faults.append(f"no default action among {args['actions']}")
    if args["expire_timeout"] != 0:
        faults.append(f"expire_timeout {args['expire_timeout']}: it should stay until dealt with")
    if hints.get("urgency") != 2:
        faults.append(f"urgency hint {hints.get('urgency')!r}, not critical (2)")
    if not (args["body"].endswith(".") and len(args["body"]) > 20 and args["body"].count(".") == 1):
        faults.append(f"body {args['body']!r} is not one sentence")
    elif args["body"] != BODY:
        faults.append(f"body {args['body']!r}, expected the program's {BODY!r}")
    assert not faults, "the notification: " + "; ".join(faults) + f"\n{json.dumps(notify, ensure_ascii=False)}"


def stacking(s):
    d = s.x()
    prop = d.screen().root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"), 0)
    return list(prop.value) if prop else []


def close_without_activating(s, win):
    """Closes a window as a taskbar's close does: the window manager's close request
    (_NET_CLOSE_WINDOW), which activates nothing."""
    from Xlib import X, protocol
    d = s.x()
    root = d.screen().root
    event = protocol.event.ClientMessage(window=d.create_resource_object("window", win),
                                         client_type=d.intern_atom("_NET_CLOSE_WINDOW"),
                                         data=(32, [X.CurrentTime, 2, 0, 0, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.flush()


def fine(run, form6):
    run.click(form6, DESIGN.box("Form6", "Command1"))
    code = run.ended()
    assert code == 0, f"exit code {code} after Fine"


def case_action_raises_and_withdraws(run, service, log):
    form6, other = away_at_the_ready_moment(run, service)
    notify = service.wait_call("Notify")
    check_notify(notify)
    service.wait_call("GetCapabilities")
    s = run.s
    assert s.active_window() == other.win, "the ready window took the keyboard by itself"

    # A click on the banner: the ready window comes above the other program, active.
    service.invoke_default()
    s.wait_until(lambda: s.active_window() == form6["win"], WAIT, "the ready window to be activated")
    order = stacking(s)
    assert order.index(form6["win"]) > order.index(other.win), f"the ready window is below the other program: {order}"
    service.wait_call("CloseNotification", lambda e: e["args"]["id"] == 1)
    fine(run, form6)
    run.w.pump(0.3)
    assert [c["method"] for c in service.calls() if c["method"] != "GetCapabilities"] == \
        ["Notify", "CloseNotification"], f"calls: {service.calls()}"
    assert not sounds(log), f"the service plays sounds, yet the program played one: {sounds(log)}"
    print(json.dumps(notify, ensure_ascii=False))


def case_silent_service_and_end(run, service, log):
    """A service without the "sound" capability: the notice is withdrawn as the program
    ends without the ready window activated."""
    form6, other = away_at_the_ready_moment(run, service)
    notify = service.wait_call("Notify")
    check_notify(notify)

    windows = [e["win"] for e in run.w.events if app_map()(e)]
    for win in windows:
        if win != form6["win"]:
            close_without_activating(run.s, win)
            run.unmapped(win)
    run.still_running("with the ready window still open")
    assert not service.calls("CloseNotification"), "withdrawn while the ready window was still open"
    close_without_activating(run.s, form6["win"])
    code = run.ended()
    assert code == 0, f"exit code {code} after the last window was closed"
    closes = service.calls("CloseNotification")
    assert [c["args"]["id"] for c in closes] == [1], f"CloseNotification calls at the end: {closes}"


case_silent_service_and_end.capabilities = "actions,body,icon-static"


def case_active_gets_the_sound_alone(run, service, log):
    """While the program is active, the ready window in front is heard, and no notice goes out."""
    s = run.s
    release = run.click(run.form1, tea_button("black"))
    form6 = run.w.wait_for(app_map("Form6"), 4 * STAGE_MS / 1000 + WAIT, release["i"], "the ready window")
    s.wait_until(lambda: s.active_window() == form6["win"], WAIT, "the ready window to be active")
    run.w.pump(1.0)
    assert not service.calls(), f"the program is active, yet it called the notification service: {service.calls()}"
    played = sounds(log)
    assert len(played) == 1 and played[0]["props"].get("event.id") == SOUND, f"sounds played: {played}"
    fine(run, form6)


def case_no_service(run, _service, log):
    form6, _ = away_at_the_ready_moment(run)
    run.still_running("with no notification service on the bus")
    fine(run, form6)
    stderr = run.s.output("infusotto")
    assert "DBus" not in stderr and "Notif" not in stderr, f"the program complained:\n{stderr}"
    played = sounds(log)
    assert [p["props"].get("event.id") for p in played] == [SOUND], f"sounds played with no notification service: {played}"


case_no_service.service = False


def case_hung_service(run, service, _log):
    """A service that takes the call and never answers: the window and its button work at
    once, and the program ends a moment after Fine."""
    form6, _ = away_at_the_ready_moment(run, service)
    service.wait_call("Notify")
    fine(run, form6)


case_hung_service.service_args = ["--hang"]


def case_no_bus(program, watcher):
    """With no session bus: no notification, and no bus started for one."""
    mark = secrets.token_hex(8)
    with Folders() as folders, XSession(watcher) as session:
        shims, log = program_env(session)
        env = private_env(folders, DISPLAY=session.display, XAUTHORITY=session.xauthority, QT_QPA_PLATFORM="xcb",
                          **shims, **{MARK: mark})
        watch = session.watch()
        stray = []
        try:
            run = QuietRun(session, watch, program, env, folders["cwd"])
            form6, _ = away_at_the_ready_moment(run)
            run.still_running("with no session bus")
            fine(run, form6)
        except AssertionError:
            print("--- watcher ---\n" + watch.log() + "\n--- program ---\n" + session.output("infusotto"),
                  file=sys.stderr)
            raise
        finally:
            stray = marked_processes(mark)
            for pid, _ in stray:
                os.kill(pid, signal.SIGTERM)
        faults = []
        if stray:
            faults.append(f"processes the program started are still alive: {stray}")
        if folders.left():
            faults.append(f"the program left files behind: {folders.left()}")
        if sounds(log):
            faults.append(f"sounds played with no bus: {sounds(log)}")
        stderr = session.output("infusotto")
        if "DBus" in stderr or "Notif" in stderr:
            faults.append(f"the program complained:\n{stderr}")
        assert not faults, "\n".join(faults)



# -- a hostile bus ------------------------------------------------------------------------

STALLED_BUS = os.path.join(HERE, "stalled_bus.py")
SPOOF = os.path.join(HERE, "spoof_bus.py")
EXIT_WITHIN = 0.1  # seconds from Fine's release, or the last close, to the program's end


def stalled_bus(session, kind):
    proc = session.spawn(["/usr/bin/python3", STALLED_BUS, os.path.join(session.tmp, "stalled.sock"), kind],
                         name="stalled-bus", stdout=subprocess.PIPE)
    session.bus_address = proc.stdout.readline().decode().strip()
    assert session.bus_address, "the stalled bus gave no address"


def brew_with_another_program_active(run):
    """The tea clicked, then another program active; returns the release, each window's
    map and the other program, once the ready window is painted."""
    s = run.s
    release = run.click(run.form1, tea_button("black"))
    maps = [run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")]
    other = s.other_program()
    s.xdotool("windowactivate", "--sync", other.win)
    s.wait_until(lambda: s.active_window() == other.win, WAIT, "the other program to be active")
    for n in (3, 4, 5, 6):
        maps.append(run.w.wait_for(app_map(f"Form{n}"), STAGE_MS / 1000 + WAIT, maps[-1]["i"], f"window Form{n}"))
    run.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == maps[-1]["win"], WAIT, maps[-1]["i"],
                   "the ready window to be painted")
    return release, maps, other


def check_countdown(release, maps):
    """Each window a stage after the one before (the first at the click)."""
    times = [round(m["t"] - release["t"], 2) for m in maps]
    late = [(k, t) for k, t in enumerate(times) if abs(t - k * STAGE_MS / 1000) > 0.5]
    assert not late, f"the windows came at {times} s after the click, not a stage apart"
    return times


def timed_end(run, end):
    """Ends the program with end(), which returns the moment it acted; the exit code and
    the seconds from that moment to the end."""
    ended = {}

    def wait():  # blocks in waitpid: a timeout would poll, 50 ms apart
        ended["code"] = run.proc.wait()
        ended["t"] = time.monotonic()
    waiter = threading.Thread(target=wait, daemon=True)
    waiter.start()
    at = end()
    waiter.join(WAIT)
    assert "code" in ended, "the program did not end"
    return ended["code"], ended["t"] - at


def fine_at(run, form6):
    def press():
        return run.click(form6, DESIGN.box("Form6", "Command1"))["t"]
    return press


def hostile_case(bus, service_args=None, spoof=False):
    def case(program, watcher):
        with XSession(watcher) as session:
            if bus == "private":
                session.session_bus(services=False)
            else:
                stalled_bus(session, bus)
            service = None
            if service_args is not None:
                service = Service(session, "--capabilities", "actions,body,icon-static,sound", *service_args)
            env, _log = program_env(session)
            watch = session.watch()
            try:
                run = Run(session, watch, program, types.SimpleNamespace(env=env))
                release, maps, other = brew_with_another_program_active(run)
                times = check_countdown(release, maps)
                form6 = maps[-1]
                if service is not None:
                    service.wait_call("Notify")
                if spoof:
                    sent = subprocess.run(["/usr/bin/python3", SPOOF, "200"], env=session.env(), capture_output=True,
                                          timeout=WAIT)
                    assert sent.stdout.strip() == b"sent", f"the spoofing client failed: {sent.stderr.decode()}"
                    run.w.pump(1.0)
                active = session.active_window()
                assert active == other.win, \
                    f"window {active} is active, not the other program ({other.win}): the bus steered the program"
                if spoof:  # the notice is not forgotten: closing the windows withdraws it
                    for win in [run.form1["win"]] + [m["win"] for m in maps[:-1]]:
                        close_without_activating(session, win)
                        run.unmapped(win)

                    def close_last():
                        close_without_activating(session, form6["win"])
                        return time.monotonic()
                    code, took = timed_end(run, close_last)
                    service.wait_call("CloseNotification", lambda e: e["args"]["id"] == 1)
                else:
                    code, took = timed_end(run, fine_at(run, form6))
                print(json.dumps({"bus": bus, "service": service_args, "spoof": spoof, "windows_at_s": times,
                                  "other_program_active": True, "exit_code": code, "exit_s": round(took, 3)}))
                assert code == 0, f"exit code {code}"
                assert took < EXIT_WITHIN, f"the program took {took:.3f} s to end"
            except AssertionError:
                print("--- watcher ---\n" + watch.log() + "\n--- program ---\n" + session.output("infusotto"),
                      file=sys.stderr)
                if service:
                    print("\n".join(json.dumps(e, ensure_ascii=False) for e in service.lines.events), file=sys.stderr)
                raise
    return case


# Each row: the countdown's times, the other program still active at the ready window,
# the exit code, and the time to end.
HOSTILE = {
    "notify_hostile_spoofing_client": hostile_case("private", [], spoof=True),
    "notify_hostile_silent_socket": hostile_case("silent"),
    "notify_hostile_silent_after_login": hostile_case("login"),
    "notify_hostile_notify_never_answered": hostile_case("private", ["--hang"]),
    "notify_hostile_notify_answered_after_fine": hostile_case("private", ["--notify-reply-ms", "1500"]),
}

def mostra_under_mutter(token):
    """Under mutter, whose focus-stealing prevention keeps an application's own activation
    from taking the focus from the program in use: the notice's "Mostra" gives the ready
    window the focus and the top, and they stay. A service's activation token, a startup id
    on X11, is the window's own startup id when it is activated."""
    return lambda program, watcher: case_mostra_under_mutter(program, watcher, token)


def startup_id(session, win):
    d = session.x()
    prop = d.create_resource_object("window", win).get_full_property(d.intern_atom("_NET_STARTUP_ID"), 0)
    return bytes(prop.value).decode() if prop else None


def case_mostra_under_mutter(program, watcher, token):
    with XSession(watcher, wm="mutter") as session:
        service = Service(session, "--capabilities", "actions,body,icon-static,sound",
                          *(["--activation-token", token] if token else []))
        env, _log = program_env(session)
        watch = session.watch()
        try:
            run = Run(session, watch, program, types.SimpleNamespace(env=env))
            form6, other = away_at_the_ready_moment(run, service)
            service.wait_call("Notify")
            assert session.active_window() == other.win, "the ready window took the keyboard by itself"
            # The person goes on typing in the other program: its last use is later than
            # anything the program has seen.
            run.w.pump(0.3)
            session.key("a")
            other.wait_for(lambda e: e["ev"] == "key", WAIT, "the key in the other program")
            run.w.pump(0.3)
            service.invoke_default()
            session.wait_until(lambda: session.active_window() == form6["win"], WAIT,
                               "the ready window to be active after Mostra")
            session.wait_until(lambda: session.above(form6["win"], other.win), WAIT,
                               "the ready window above the other program")
            run.w.pump(1.0)
            assert session.active_window() == form6["win"], "the ready window lost the focus again"
            assert session.above(form6["win"], other.win), "the ready window went below the other program"
            assert startup_id(session, form6["win"]) == token, \
                f"the ready window's startup id is {startup_id(session, form6['win'])!r}, not the token {token!r}"
            fine(run, form6)
        except AssertionError:
            print("--- watcher ---\n" + watch.log() + "\n--- program ---\n" + session.output("infusotto") +
                  "\n--- mutter ---\n" + session.output("mutter"), file=sys.stderr)
            raise


CASES = {
    "notify_action_raises_and_withdraws": case_action_raises_and_withdraws,
    "notify_silent_service_sound_and_end": case_silent_service_and_end,
    "notify_sound_alone_while_active": case_active_gets_the_sound_alone,
    "notify_no_service": case_no_service,
    "notify_hung_service": case_hung_service,
    "notify_no_bus": case_no_bus,
    "notify_mostra_under_mutter": mostra_under_mutter(None),
    "notify_mostra_under_mutter_with_a_token": mostra_under_mutter("notifications-1_TIME0"),
    **HOSTILE,
}
WHOLE_RUNS = {case_no_bus, CASES["notify_mostra_under_mutter"], CASES["notify_mostra_under_mutter_with_a_token"],
              *HOSTILE.values()}  # they set up their own desktop


def run_case(case, program, watcher):
    with XSession(watcher) as session:
        session.session_bus(services=False)
        service = None
        if getattr(case, "service", True):
            args = ["--capabilities", getattr(case, "capabilities", "actions,body,icon-static,sound")]
            service = Service(session, *args, *getattr(case, "service_args", []))
        env, log = program_env(session)
        watch = session.watch()
        try:
            case(Run(session, watch, program, types.SimpleNamespace(env=env)), service, log)
        except AssertionError:
            print("--- watcher ---\n" + watch.log(), file=sys.stderr)
            print("--- program ---\n" + session.output("infusotto"), file=sys.stderr)
            print("--- notification service ---\n" + session.output("notifications"), file=sys.stderr)
            if service:
                print("\n".join(json.dumps(e, ensure_ascii=False) for e in service.lines.events), file=sys.stderr)
            raise


def main(argv):
    return whole_runs(argv, CASES, lambda case, *args: case(*args) if case in WHOLE_RUNS else run_case(case, *args))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
