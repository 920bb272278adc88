#!/usr/bin/python3
"""End-to-end runs of the built program on Xvfb with openbox (the front cases also under
mutter, KWin and xfwm4), driven as a person would: pointer clicks and keys through XTEST,
windows closed by the window manager. Windows are timed by xmapwatch (MapNotify), never by
polling.

    e2e_test.py PROGRAM XMAPWATCH CASE
    e2e_test.py --list
"""

import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import JsonLines, XSession  # noqa: E402


class Design:
    """The windows as the build describes them (windows.json, written beside the stored
    definitions): titles, and the boxes of client areas and controls in pixels (x, y, width,
    height), the client areas' on the screen."""

    def __init__(self):
        self._windows = None

    def load(self, path):
        with open(path, encoding="ascii") as f:
            self._windows = json.load(f)

    def _window(self, form):
        assert self._windows is not None, "the windows' design is not loaded"
        return self._windows[form]

    def title(self, form):
        # one Latin-1 code point for each Windows-1252 byte
        return self._window(form)["caption"].encode("latin-1").decode("cp1252")

    def client(self, form):
        return tuple(self._window(form)["client"])

    def box(self, form, control):
        return tuple(self._window(form)["controls"][control]["box"])


DESIGN = Design()
APP_CLASS = "Infusotto"

# The tea buttons that start the countdown, by the selection window's control names.
TEA_BUTTONS = {
    "black": "Command1",
    "price_of_wales": "Command3",
    "fruit": "Command5",
    "earl_grey": "Command2",
    "breakfast": "Command6",
}


def tea_button(name):
    return DESIGN.box("Form1", TEA_BUTTONS[name])


def about_button():  # reaches past the client area's right and bottom edges
    return DESIGN.box("Form1", "Command7")

STAGE_PERIOD = 59.0
# Each window may come this much late, counted from the click, and never early. The
# program itself adds a few ms a stage; on these virtual machines a window shown after a
# minute of idleness now and then comes up to some 70 ms late at one stage, more than
# 170 ms by the ready window. A coarse timer (whole seconds at 59 s), a wrong interval or
# an early tick is still off by far more.
STAGE_TOLERANCE = 0.250


WAIT = 15  # seconds for anything that should happen at once, on a loaded machine


def app_map(window=None, exclude=()):
    title = DESIGN.title(window) if window else None

    def pred(e):
        return (e["ev"] == "map" and e["class"] == APP_CLASS and e["win"] not in exclude
                and (title is None or e["name"] == title))
    return pred


def geometry(e):
    return (e["x"], e["y"], e["w"], e["h"])


def check_placed(e, window):
    title, box = DESIGN.title(window), DESIGN.client(window)
    assert e["name"] == title, f"{window}: title {e['name']!r}, expected {title!r}"
    assert geometry(e) == box, f"{window} {title!r}: client area {geometry(e)}, expected {box}"


def visible_centre(button, client_w, client_h):
    """The middle of the part of a button that lies inside the client area."""
    x, y, w, h = button
    right, bottom = min(x + w, client_w), min(y + h, client_h)
    return (x + right) // 2, (y + bottom) // 2


def shortened_stages(ms):
    """The program's environment for stages of ms instead of 59 s: the shim the build makes
    (E2E_STAGE_SHIM) shortens every 59 s timer. ASan wants its runtime first unless told."""
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return {"LD_PRELOAD": os.environ["E2E_STAGE_SHIM"], "BENCH_STAGE_MS": str(ms), "ASAN_OPTIONS": asan}


LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")


class Run:
    """The program started on a fresh desktop, its selection window up and painted."""

    def __init__(self, session, watch, program, case):
        self.s = session
        self.w = watch
        lsan = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={LSAN_SUPPRESSIONS}"]))
        extra = {"LSAN_OPTIONS": lsan, **getattr(case, "env", {})}
        if getattr(case, "stage_ms", None):
            extra.update(shortened_stages(case.stage_ms))
        if session.bus_address:
            extra["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"  # the bridge, whatever at-spi says
        # What the case needs running before the program starts; its result is .before.
        self.before = case.before_start(session) if getattr(case, "before_start", None) else None
        self.proc = session.spawn([program], name="infusotto", env=session.env(**extra))
        self.form1 = self.w.wait_for(app_map(), WAIT, what="the program's first window")
        self.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == self.form1["win"], WAIT,
                        what="the first window to be painted")

    def click(self, on, button):
        """Clicks the middle of a button's visible part; returns the button's release."""
        cx, cy = visible_centre(button, on["w"], on["h"])
        mark = self.w.drain()
        self.s.click(on["x"] + cx, on["y"] + cy)
        return self.w.wait_for(lambda e: e["ev"] == "release", WAIT, mark, "the click")

    def unmapped(self, win, start=0):
        return self.w.wait_for(lambda e: e["ev"] in ("unmap", "destroy") and e["win"] == win, WAIT, start,
                               f"window {win} to go")

    def still_running(self, why):
        self.w.pump(0.5)
        assert self.proc.poll() is None, f"the program ended (code {self.proc.returncode}) {why}"

    def ended(self):
        try:
            return self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end") from None


def case_startup(run):
    check_placed(run.form1, "Form1")
    # The selection window alone: nothing else opens by itself.
    run.w.pump(1.0)
    others = [e for e in run.w.events if app_map(exclude=(run.form1["win"],))(e)]
    assert not others, f"unexpected windows at start: {[e['name'] for e in others]}"


def case_tea(button):
    def run_case(run):
        release = run.click(run.form1, tea_button(button))
        form2 = run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
        check_placed(form2, "Form2")
        run.still_running("after the tea click")
        gone = [e for e in run.w.events if e["ev"] == "unmap" and e["win"] == run.form1["win"]]
        assert not gone, "the selection window went away on the tea click"
    return run_case


def case_about(run):
    for attempt in ("first", "second"):
        release = run.click(run.form1, about_button())
        box = run.w.wait_for(app_map(exclude=(run.form1["win"],)), WAIT, release["i"],
                             f"the About box ({attempt} click)")
        assert box["name"] == "Infusotto", f"About box titled {box['name']!r}"
        # The box belongs to the selection window itself, not to Qt's hidden leader window.
        owner = run.s.x().create_resource_object("window", box["win"]).get_wm_transient_for()
        assert owner and owner.id == run.form1["win"], \
            f"About box transient for {owner and hex(owner.id)}, not the selection window {hex(run.form1['win'])}"
        run.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == box["win"], WAIT, box["i"],
                       "the About box to be painted")
        run.s.key("Escape")
        run.unmapped(box["win"], box["i"])
        run.still_running("when the About box was closed with Esc")
        run.s.wait_until(lambda: run.s.active_window() == run.form1["win"], 5, "the selection window active again")
        gone = [e for e in run.w.events if e["ev"] == "unmap" and e["win"] == run.form1["win"]]
        assert not gone, "the selection window went away with the About box"


def case_focus(run):
    s = run.s
    # The program is active: stage 1 opens with the keyboard, asking nothing.
    s.wait_until(lambda: s.active_window() == run.form1["win"], WAIT, "the selection window to be active")
    release = run.click(run.form1, tea_button("black"))
    form2 = run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
    s.wait_until(lambda: s.active_window() == form2["win"], WAIT, "the first stage window to take the focus")
    assert not s.asks_for_attention(form2["win"]), "the first stage window asks for attention while active"

    # While the tea steeps, a person types in another program.
    other = s.other_program()
    s.xdotool("windowactivate", "--sync", other.win)
    s.wait_until(lambda: s.active_window() == other.win, WAIT, "the other program to be active")
    form3 = run.w.wait_for(app_map("Form3"), 2 * FOCUS_STAGE_MS / 1000 + WAIT, release["i"],
                           "the second stage window")
    run.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == form3["win"], WAIT, form3["i"],
                   "the second stage window to be painted")
    run.w.pump(0.5)
    # In front of that program by itself, it asks for no attention and keeps its taskbar entry.
    assert not s.asks_for_attention(form3["win"]), "the second stage window asks for attention"
    assert not s.off_the_taskbar(form3["win"]), "the second stage window is kept off the taskbar"
    assert s.active_window() == other.win, f"the active window is {s.active_window():#x}, not the other program's"
    assert s.input_focus() == other.win, f"the keyboard is on {s.input_focus():#x}, not the other program"

    # A space typed now goes to that program and presses no hide button.
    mark = run.w.drain()
    s.key("space")
    other.wait_for(lambda e: e["ev"] == "key" and e["keysym"] == 0x20, WAIT, "the space in the other program")
    run.still_running("after a space typed in the other program")
    gone = [e for e in run.w.events[mark:] if e["ev"] == "unmap" and e["win"] in (form2["win"], form3["win"])]
    assert not gone, "a stage window went away on a space typed in the other program"


# Stages shortened, long enough for the other program to take the keyboard before the second.
case_focus.stage_ms = FOCUS_STAGE_MS = 4000


def case_front(wm):
    """Another program covers the screen and has the keyboard: every later window comes out
    above it, and the keys typed go on reaching it. Once the person has activated one of
    ours and gone back to the other program, none of ours stays above it. Exactly one
    notification, received by the tests' own service, announces the ready window."""
    def run_case(run):
        s = run.s
        service = JsonLines(s.spawn(["/usr/bin/python3", NOTIFICATION_SERVER], name="notifications",
                                    stdout=subprocess.PIPE))
        service.wait_for(lambda e: e["ev"] == "ready", WAIT, "the notification service on the bus")

        def notices():
            service.pump(0)
            return [e for e in service.events if e["ev"] == "call" and e["method"] == "Notify"]

        s.wait_until(lambda: s.active_window() == run.form1["win"], WAIT, "the selection window to be active")
        # KWin maps a window before it places it: clicks go where it is now.
        (x, y, _, _), _ = s.placed(run.form1["win"])
        release = run.click({**run.form1, "x": x, "y": y}, tea_button("black"))
        form2 = run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
        other = s.other_program(box=(0, 0, 1280, 1024))
        s.xdotool("windowactivate", "--sync", other.win)
        s.wait_until(lambda: s.active_window() == other.win, WAIT, "the other program to be active")
        s.key("a")  # the person types in it
        other.wait_for(lambda e: e["ev"] == "key" and e["keysym"] == ord("a"), WAIT, "the key in the other program")
        s.wait_until(lambda: s.above(other.win, form2["win"]), WAIT, "the other program to cover the first stage")

        def spaces(program):
            return sum(1 for ev in program.events if ev["ev"] == "key" and ev["keysym"] == 0x20)

        ours = [run.form1["win"], form2["win"]]
        mark = release["i"]
        for k, name in enumerate(["Form3", "Form4", "Form5", "Form6"], start=1):
            e = run.w.wait_for(app_map(name), k * FRONT_STAGE_MS / 1000 + WAIT, mark, f"{name} {DESIGN.title(name)!r}")
            ours.append(e["win"])
            mark = e["i"]
            try:
                s.wait_until(lambda: s.above(e["win"], other.win), WAIT, f"{name} to come out above the other program")
            except AssertionError:
                raise AssertionError(f"{name} under the other program: stacking {s.stacking()}, "
                                     f"ours {ours}, the other {other.win}") from None
            # Out in front, it needs no attention, whatever the manager marks at a map it does not focus.
            try:
                s.wait_until(lambda: not s.asks_for_attention(e["win"]) and not s.off_the_taskbar(e["win"]), WAIT,
                             f"{name} to ask for no attention and to be on the taskbar")
            except AssertionError as err:
                raise AssertionError(f"{err}: attention {s.asks_for_attention(e['win'])}, "
                                     f"off the taskbar {s.off_the_taskbar(e['win'])}") from None
            assert s.active_window() == other.win, f"{name} shown: the active window is {s.active_window():#x}"
            assert s.input_focus() == other.win, f"{name} shown: the keyboard is on {s.input_focus():#x}"
            before = run.w.drain()
            s.key("space")
            other.wait_for(lambda _: spaces(other) == k, WAIT, f"the space typed after {name} in the other program")
            gone = [ev for ev in run.w.events[before:] if ev["ev"] == "unmap" and ev["win"] in ours]
            assert not gone, f"a space typed in the other program hid one of ours: {gone}"
        asking = [win for win in ours if s.asks_for_attention(win) or s.off_the_taskbar(win)]
        assert not asking, f"windows asking for attention or off the taskbar at the ready moment: {asking}"
        left = [ev for ev in other.events if ev["ev"] == "focus_out"]
        assert not left, f"the other program lost the keyboard on the way: {other.events}"
        service.wait_for(lambda e: e["ev"] == "call" and e["method"] == "Notify", WAIT, "the ready moment's notice")
        time.sleep(0.5)  # a second one would follow at once
        sent = notices()
        assert len(sent) == 1 and READY_SUMMARY in json.dumps(sent[0], ensure_ascii=False), \
            f"not one notice of the ready window: {sent}"

        # The person activates the ready window, then goes back to the other program.
        (x, y, _, _), _ = s.placed(run.w.events[mark]["win"])
        s.click(x + 300, y + 300)
        s.wait_until(lambda: s.active_window() == ours[-1], WAIT, "the ready window to be active after a click")
        service.wait_for(lambda e: e["ev"] == "call" and e["method"] == "CloseNotification", WAIT,
                         "the notice withdrawn once the ready window is active")
        s.click(1200, 950)
        s.wait_until(lambda: s.active_window() == other.win, WAIT, "the other program to be active after a click")
        try:
            s.wait_until(lambda: all(s.above(other.win, win) for win in ours), WAIT,
                         "the other program to cover all of ours again")
        except AssertionError:
            raise AssertionError(f"held above the other program: stacking {s.stacking()}, ours {ours}") from None
        held = [win for win in ours if s.held_above(win)]
        assert not held, f"windows kept above others: {held}"
    run_case.wm = wm
    run_case.bus = True  # for the notification service
    run_case.stage_ms = FRONT_STAGE_MS
    return run_case


def case_switch_to_ready(wm, key):
    """The person works in another program while the countdown runs; the ready window
    opens without the keyboard. Switching to it (as Alt+Tab or the taskbar does) is the
    person's choice: a key 0.3 s later presses Fine, and the program ends with 0."""
    def run_case(run):
        s = run.s
        s.wait_until(lambda: s.active_window() == run.form1["win"], WAIT, "the selection window to be active")
        (x, y, _, _), _ = s.placed(run.form1["win"])
        release = run.click({**run.form1, "x": x, "y": y}, tea_button("black"))
        run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
        other = s.other_program()
        s.xdotool("windowactivate", "--sync", other.win)
        s.wait_until(lambda: s.active_window() == other.win, WAIT, "the other program to be active")
        form6 = run.w.wait_for(app_map("Form6"), 4 * SWITCH_STAGE_MS / 1000 + WAIT, release["i"], "the ready window")
        run.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == form6["win"], WAIT, form6["i"],
                       "the ready window to be painted")
        assert s.active_window() == other.win, f"the ready window opened: the active window is {s.active_window():#x}"

        s.xdotool("windowactivate", "--sync", form6["win"])
        switched = time.monotonic()
        time.sleep(max(0.0, switched + 0.3 - time.monotonic()))
        s.key(key)
        code = run.ended()
        assert code == 0, f"exit code {code} after {key} 0.3 s after the switch to the ready window"
    run_case.wm = wm
    run_case.stage_ms = SWITCH_STAGE_MS
    return run_case


SWITCH_STAGE_MS = 1500
FRONT_STAGE_MS = 4000
NOTIFICATION_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_server.py")
READY_SUMMARY = "Il tuo tea \u00e8 PRONTO!!!"


def xsettings_manager(session, integers):
    """A desktop's XSETTINGS manager, as gsd-xsettings is: it owns the screen's
    _XSETTINGS_S0 selection and keeps the settings (integers only, here) on its window."""
    from Xlib import X  # noqa: E402
    d = session.x()
    win = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    body = b""
    for name, value in integers.items():
        raw = name.encode()
        body += bytes([0, 0]) + len(raw).to_bytes(2, "little") + raw + b"\0" * (-len(raw) % 4)
        body += (1).to_bytes(4, "little") + value.to_bytes(4, "little", signed=True)
    data = bytes([0, 0, 0, 0]) + (1).to_bytes(4, "little") + len(integers).to_bytes(4, "little") + body
    settings = d.intern_atom("_XSETTINGS_SETTINGS")
    win.change_property(settings, settings, 8, data)
    win.set_selection_owner(d.intern_atom("_XSETTINGS_S0"), X.CurrentTime)
    d.sync()


def wakeups(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/status") as f:
            total += sum(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))
    return total


PORTAL_STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qt", "portal_standin.py")


def settings_portal(session):
    """A stand-in for the desktop's settings portal on the session bus, whose
    cursor-blink-timeout is 1 s."""
    portal = session.spawn(["/usr/bin/python3", PORTAL_STAND_IN, "--serve", session.session_bus()], name="portal",
                           stdout=subprocess.PIPE)
    assert portal.stdout.readline().strip() == b"ready", "the stand-in portal did not start:\n" + session.output("portal")


def case_caret_blink_timeout(run):
    """The caret stops blinking after the desktop's own timeout (here 1 s, from the settings
    portal), and then the program sleeps; a key makes it blink again."""

    def over(seconds):
        before = wakeups(run.proc.pid)
        time.sleep(seconds)
        return wakeups(run.proc.pid) - before

    run.s.xdotool("windowactivate", "--sync", run.form1["win"])
    run.s.key("Tab")  # from Black tea into the text field
    blinking = over(0.9)
    time.sleep(0.6)
    stopped = over(3.0)
    run.s.key("End")
    again = over(0.9)
    assert blinking >= 2 and again >= 2, f"{blinking} and {again} wakeups in 0.9 s: the caret does not blink"
    assert stopped <= 1, f"{stopped} wakeups in 3 s once the caret should have stopped blinking (1 s timeout)"


A11Y_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_tree.py")
A11Y_EVENTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_events.py")
ONE_LINE = 12  # pixels: the line of the windows' font, Liberation Sans at 11 px


def a11y_tree(run, pred, what):
    """The program's accessibility tree once pred(tree) holds."""
    deadline = time.monotonic() + WAIT
    tree = None
    while time.monotonic() < deadline:
        out = subprocess.run(["/usr/bin/python3", A11Y_TREE, str(run.proc.pid)], env=run.s.env(),
                             capture_output=True, text=True, timeout=WAIT)
        if out.returncode == 0:
            tree = json.loads(out.stdout)
            if pred(tree):
                return tree
        time.sleep(0.2)
    raise AssertionError(f"no {what} in the accessibility tree: {json.dumps(tree, ensure_ascii=False)}")


def nodes(tree):
    yield tree
    for child in tree.get("children", []):
        yield from nodes(child)


def case_accessibility(run):
    def frame(tree, name):
        return next((n for n in tree["children"] if n["role"] == "frame" and n["name"] == name), None)

    tree = a11y_tree(run, lambda t: frame(t, "Infusotto"), "frame named Infusotto")
    form1 = frame(tree, "Infusotto")
    named = {(n["role"], n["name"]) for n in nodes(form1)}
    for role, name in [("text", "Che tipo di tea vuoi bere?"), ("image", "Teiera che versa il tè in una tazza"),
                       ("image", "Tazza di tè"), ("push button", "Black tea"), ("push button", "About me...")]:
        assert (role, name) in named, f"no {role} named {name!r} in the selection window: {sorted(named)}"

    # The About message: its text on one line.
    release = run.click(run.form1, about_button())
    box = run.w.wait_for(app_map(exclude=(run.form1["win"],)), WAIT, release["i"], "the About box")

    def about_label(t):
        return next((n for n in nodes(t) if n["role"] == "label" and n["name"].startswith("Software sviluppato")), None)

    label = about_label(a11y_tree(run, about_label, "About text"))
    height = label["extents"][3]
    assert 0 < height < 2 * ONE_LINE, f"the About text is {height} px high: more than one line"
    run.s.key("Escape")
    run.unmapped(box["win"], box["i"])

    release = run.click(run.form1, tea_button("black"))
    run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
    a11y_tree(run, lambda t: frame(t, "infusotto..."), "frame named 'infusotto...'")


case_accessibility.bus = True


def listen_as_a_screen_reader(session):
    """A listener for the events a screen reader speaks from, as one that runs before the
    program: Qt's bridge asks at start which events are listened to, and may miss a later
    listener's."""
    heard = JsonLines(session.spawn(["/usr/bin/python3", A11Y_EVENTS], name="a11y_events", stdout=subprocess.PIPE))
    heard.wait_for(lambda e: e["ev"] == "ready", WAIT, "the listener to be ready")
    return heard


def case_read_aloud(run):
    """A stage window that opens while the program is active: what a screen reader speaks
    from (at-spi's events) gives its title, its elapsed-time label and the focused button."""
    heard = run.before
    release = run.click(run.form1, tea_button("black"))
    run.w.wait_for(app_map("Form3"), READ_ALOUD_STAGE_MS / 1000 + WAIT, release["i"], "the second stage window")
    title = DESIGN.title("Form3")
    label = "Tempo trascorso:    1 Minuto"
    button = "Nascondi questa finestra. Il tuo infusotto è già al lavoro."
    window = heard.wait_for(lambda e: e["ev"] == "window:activate" and e["name"] == title, WAIT,
                            f"window:activate of {title!r}: heard {heard.events}")
    assert window["description"] == label, f"{title!r} described as {window['description']!r}, not {label!r}"
    after = next(n for n, e in enumerate(heard.events) if e is window) + 1
    heard.wait_for(lambda e: e["ev"].startswith("object:state-changed:focused") and e["role"] == "push button"
                   and e["name"] == button and any(later is e for later in heard.events[after:]), WAIT,
                   f"the focus on {button!r} after the window: heard {heard.events}")


case_caret_blink_timeout.bus = True
case_caret_blink_timeout.before_start = settings_portal


case_read_aloud.bus = True
case_read_aloud.before_start = listen_as_a_screen_reader
case_read_aloud.stage_ms = READ_ALOUD_STAGE_MS = 3000


def case_gnome_at_scale_2(run):
    """A GNOME-like desktop (Qt's gtk3 theme, an 11 pt font, a dark palette) at scale 2: the
    whole design doubles, and windows that would reach off the screen are moved into it."""
    def check_inside(e, window):
        title, (x, y, w, h) = DESIGN.title(window), DESIGN.client(window)
        assert e["name"] == title, f"{window}: title {e['name']!r}"
        assert (e["w"], e["h"]) == (2 * w, 2 * h), f"{window}: client area {e['w']}x{e['h']}, expected twice {w}x{h}"

        def inside():
            _, (fx, fy, fw, fh) = run.s.placed(e["win"])
            return fx >= 0 and fy >= 0 and fx + fw <= 1280 and fy + fh <= 1024
        try:
            run.s.wait_until(inside, 5, f"{window} to lie inside the screen")
        except AssertionError:
            raise AssertionError(f"{window}: client, frame {run.s.placed(e['win'])} reach off the 1280 x 1024 screen")
        (cx, cy, _, _), (fx, _, fw, _) = run.s.placed(e["win"])
        # moved just enough: against the right edge, to the logical pixel (2 screen pixels)
        assert 1280 - (fx + fw) < 2 or cx == 2 * x, f"{window}: at x {cx}, frame to {fx + fw}, design {2 * x}"
        assert cy == 2 * y, f"{window}: at y {cy}, design {2 * y}"

    # The desktop's theme really is in use: without it, this is Qt's own look at scale 2.
    with open(f"/proc/{run.proc.pid}/maps") as maps:
        assert "libqgtk3.so" in maps.read(), "Qt's gtk3 platform theme is not loaded"
    check_inside(run.form1, "Form1")
    cx, cy = visible_centre(tea_button("black"), *DESIGN.client("Form1")[2:])
    mark = run.w.drain()
    run.s.click(run.form1["x"] + 2 * cx, run.form1["y"] + 2 * cy)
    form2 = run.w.wait_for(app_map("Form2"), WAIT, mark, "the first stage window")
    check_inside(form2, "Form2")


case_gnome_at_scale_2.env = {"QT_QPA_PLATFORMTHEME": "gtk3", "QT_SCALE_FACTOR": "2"}
case_gnome_at_scale_2.gtk_font = "Cantarell 11"


def case_close(order):
    def run_case(run):
        windows = {"Form1": run.form1}
        if "Form2" in order:
            release = run.click(run.form1, tea_button("black"))
            windows["Form2"] = run.w.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
        for n, name in enumerate(order):
            mark = run.w.drain()
            run.s.close_window(windows[name]["win"])
            run.unmapped(windows[name]["win"], mark)
            if n + 1 < len(order):
                run.still_running(f"when {name} was closed while another window was open")
        code = run.ended()
        assert code == 0, f"exit code {code} after the last window was closed"
    return run_case


def case_countdown(run):
    release = run.click(run.form1, tea_button("black"))
    click_at = release["at"]  # the server's stamp of the release, where a push button acts
    stages = ["Form2", "Form3", "Form4", "Form5", "Form6"]
    shown = {}
    faults = []
    for k, name in enumerate(stages):
        due = k * STAGE_PERIOD
        e = run.w.wait_for(app_map(name), due + 30, release["i"], f"{name} {DESIGN.title(name)!r}")
        shown[name] = e
        late = e["t"] - click_at - due
        print(f"{name} {e['name']!r}: shown {e['t'] - click_at:.4f} s after the click ({late * 1000:+.1f} ms)")
        if e.get("late"):
            faults.append(f"{name} was mapped before the watcher saw it created: not timed")
        elif not 0 <= late <= STAGE_TOLERANCE:
            faults.append(f"{name} shown {late * 1000:+.1f} ms from its due time {due:.0f} s")
        try:
            check_placed(e, name)
        except AssertionError as err:
            faults.append(str(err))
    assert not faults, "; ".join(faults)

    # The stage windows stay on the screen to the end.
    wins = {e["win"] for e in shown.values()} | {run.form1["win"]}
    gone = [e for e in run.w.events if e["ev"] == "unmap" and e["win"] in wins]
    assert not gone, f"windows went away during the countdown: {gone}"

    # "Fine" ends the program, the other windows with it.
    run.click(shown["Form6"], DESIGN.box("Form6", "Command1"))
    code = run.ended()
    assert code == 0, f"exit code {code} after Fine"


CASES = {
    "startup": case_startup,
    "about": case_about,
    "caret_blink_timeout": case_caret_blink_timeout,
    "accessibility": case_accessibility,
    "read_aloud": case_read_aloud,
    "focus": case_focus,
    "gnome_at_scale_2": case_gnome_at_scale_2,
    "countdown": case_countdown,
    **{f"front_{wm}": case_front(wm) for wm in ("openbox", "mutter", "kwin", "xfwm4")},
    **{f"switch_to_ready_{wm}_{key.replace('+', '_')}": case_switch_to_ready(wm, key)
       for wm in ("openbox", "mutter") for key in ("alt+f", "space")},
    **{f"tea_{b}": case_tea(b) for b in TEA_BUTTONS},
    "close_selection": case_close(["Form1"]),
    "close_stage_then_selection": case_close(["Form2", "Form1"]),
    "close_selection_then_stage": case_close(["Form1", "Form2"]),
}


def arguments(argv, cases, tools=("XMAPWATCH",)):
    """PROGRAM, the tools named, WINDOWS_JSON and CASE, with the windows' design loaded and the
    program's path made absolute; or the exit code when there is nothing to run: 0 for --list,
    which prints the cases, 2 for a wrong call."""
    if argv[1:] == ["--list"]:
        print("\n".join(cases))
        return 0
    if len(argv) != 4 + len(tools) or argv[-1] not in cases:
        print(f"usage: {argv[0]} PROGRAM {' '.join(tools)} WINDOWS_JSON CASE\ncases: {' '.join(cases)}",
              file=sys.stderr)
        return 2
    program, *given, design, case = argv[1:]
    DESIGN.load(design)
    return os.path.abspath(program), given, case


def whole_runs(argv, cases, run=None, tools=("XMAPWATCH",)):
    """The main of every end-to-end script: PROGRAM, the tools it names (the X watcher by
    default), WINDOWS_JSON, CASE. `run(case, program, *tools)` runs the case, saying what
    failed by an AssertionError; by default the case sets up its own desktop and is called
    with the program and the tools."""
    parsed = arguments(argv, cases, tools)
    if isinstance(parsed, int):
        return parsed
    program, given, name = parsed
    try:
        (run or (lambda case, *args: case(*args)))(cases[name], program, *given)
    except AssertionError as err:
        print(f"FAIL {name}: {err}", file=sys.stderr)
        return 1
    print(f"ok {name}")
    return 0


def on_a_desktop(case, program, watcher):
    """Runs a case on a desktop of its own (openbox, or the window manager the case names),
    with a session bus where it asks for one; the watcher's and the program's output go to
    stderr where it fails."""
    with XSession(watcher, wm=getattr(case, "wm", "openbox")) as session:
        if getattr(case, "bus", False):
            session.session_bus()
        watch = session.watch()
        try:
            if getattr(case, "gtk_font", None):
                settings = os.path.join(session.tmp, "config", "gtk-3.0")
                os.makedirs(settings)
                with open(os.path.join(settings, "settings.ini"), "w") as f:
                    f.write(f"[Settings]\ngtk-font-name={case.gtk_font}\ngtk-application-prefer-dark-theme=1\n")
            case(Run(session, watch, program, case))
        except AssertionError:
            print("--- watcher ---\n" + watch.log(), file=sys.stderr)
            print("--- program ---\n" + session.output("infusotto"), file=sys.stderr)
            raise


def main(argv):
    return whole_runs(argv, CASES, on_a_desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
