#!/usr/bin/python3
"""End-to-end runs of the built program as a native Wayland client of weston (and of mutter,
nested, for typing through the ready window's opening). Where weston
has no input device (its headless backend) buttons are pressed through the accessibility
tree; nested in a private X server it has the X server's keyboard, typed into with XTEST.
Every 59 s stage is cut short by the stage shim, preloaded into the program alone.

    wayland_test.py PROGRAM STAGE_SHIM WLHOLDER WINDOWS_JSON CASE
    wayland_test.py --list
"""

import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2e_test import DESIGN, WAIT, whole_runs  # noqa: E402
from wayland_session import WaylandSession  # noqa: E402
from xsession import JsonLines, XSession  # noqa: E402

A11Y_DO = os.path.join(HERE, "a11y_do.py")
LSAN_SUPPRESSIONS = os.path.join(HERE, "wayland-lsan.supp")
STAGES = ["Form2", "Form3", "Form4", "Form5", "Form6"]


def button_name(form, control):
    """A push button's accessible name: its caption without the access key's mark."""
    text = DESIGN._window(form)["controls"][control]["text"]
    return text.encode("latin-1").decode("cp1252").replace("&", "")


class Run:
    """The program on the session's compositor, its selection window up; stages last
    stage_ms."""

    def __init__(self, session, program, shim, stage_ms):
        self.s = session
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        lsan = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={LSAN_SUPPRESSIONS}",
                                      "fast_unwind_on_malloc=0"]))
        env = session.env(LD_PRELOAD=shim, BENCH_STAGE_MS=str(stage_ms), ASAN_OPTIONS=asan, LSAN_OPTIONS=lsan,
                          QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")  # the bridge, whatever at-spi says
        self.proc = session.spawn([program], name="infusotto", env=env)
        self.wait_for_window("Form1")

    def a11y(self, *args):
        out = subprocess.run(["/usr/bin/python3", A11Y_DO, str(self.proc.pid), *args], env=self.s.env(),
                             capture_output=True, text=True, timeout=WAIT)
        return out.returncode == 0, out.stdout

    def windows(self):
        """{title: showing} of the program's windows, as the accessibility tree has them."""
        found, out = self.a11y("windows")
        return {w["name"]: w["showing"] for w in json.loads(out)} if found else {}

    def wait_for_window(self, form, timeout=WAIT):
        """Waits until the window is showing; returns when it was first seen so."""
        title = DESIGN.title(form)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.still_running(f"while waiting for {form} {title!r}")
            if self.windows().get(title):
                return time.monotonic()
            time.sleep(0.05)
        raise AssertionError(f"{form} {title!r} is not showing after {timeout} s: {self.windows()}")

    def press(self, form, control):
        title, name = DESIGN.title(form), button_name(form, control)
        deadline = time.monotonic() + WAIT
        while not self.a11y("press", title, name)[0]:
            if time.monotonic() > deadline:
                raise AssertionError(f"no button {name!r} in {form} {title!r}: {self.windows()}")
            time.sleep(0.1)

    def still_running(self, why):
        if self.proc.poll() is not None:
            raise AssertionError(f"the program ended (code {self.proc.returncode}) {why}")

    def ended(self):
        try:
            return self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end") from None


def case_countdown(session, program, shim, _holder):
    """The whole chain, one stage of 2 s each: every window shows on time, none goes, and
    Fine ends the program with 0."""
    stage = 2.0
    run = Run(session, program, shim, round(stage * 1000))
    pressed = time.monotonic()
    run.press("Form1", "Command1")  # Black tea
    for k, form in enumerate(STAGES):
        seen = run.wait_for_window(form, timeout=stage + WAIT) - pressed
        print(f"{form} {DESIGN.title(form)!r}: seen {seen:.2f} s after the press")
        # Seen a moment after it shows; never before its stage is over.
        assert seen >= k * stage, f"{form} showed {seen:.2f} s after the press, before {k * stage:.0f} s"
    shown = run.windows()
    hidden = [f for f in ["Form1", *STAGES] if not shown.get(DESIGN.title(f))]
    assert not hidden, f"windows not showing at the end of the countdown: {hidden} ({shown})"
    run.press("Form6", "Command1")  # Fine
    code = run.ended()
    assert code == 0, f"exit code {code} after Fine"


def case_typing_elsewhere(session, program, shim, holder):
    """A person types into another program while the next stage window opens. Weston gives
    the new window the keyboard: the keys of its first second press nothing."""
    stage = 4.0
    run = Run(session, program, shim, round(stage * 1000))
    start = time.monotonic()
    run.press("Form1", "Command1")  # Black tea
    clicked = (start + time.monotonic()) / 2 + 0.1  # the press acts a tenth of a second after
    run.wait_for_window("Form2")

    other = JsonLines(session.spawn([holder, "Altro programma"], name="wlholder", stdout=subprocess.PIPE))
    other.wait_for(lambda e: e["ev"] == "active", WAIT, "keyboard in the other program")

    def gave_up():
        return any(e["ev"] == "inactive" for e in other.events)

    # Typing from half a second before the second stage is due until a third of a second
    # after the keyboard went to it, a few words at a time.
    time.sleep(max(0.0, clicked + stage - 0.5 - time.monotonic()))
    words = "abc def "
    typed = ""
    until = None
    while until is None or time.monotonic() < until:
        assert time.monotonic() < clicked + stage + WAIT, f"the other program kept the keyboard: {other.events}"
        subprocess.run(["xdotool", "type", "--delay", "30", words], env=session.x.env(), check=True, timeout=WAIT)
        typed += words
        other.pump(0.01)
        if until is None and gave_up():
            until = time.monotonic() + 0.3
    time.sleep(0.2)
    other.pump(0.01)
    received = "".join(e["text"] for e in other.events if e["ev"] == "key")
    assert typed.startswith(received), f"typed {typed!r}, the other program got {received!r}"
    assert " " in typed[len(received):], f"no Space typed after the keyboard left the other program ({received!r})"

    # Its hide button was not pressed by a Space, nor anything else.
    run.still_running("after typing meant for another program")
    shown = run.windows()
    for form in ("Form1", "Form2", "Form3"):
        assert shown.get(DESIGN.title(form)), f"{form} went away on keys typed for another program " \
                                              f"(the other program got {received!r}): {shown}"

    # After its first second it takes keys: a Space presses its hide button.
    time.sleep(1.0)
    subprocess.run(["xdotool", "key", "space"], env=session.x.env(), check=True, timeout=WAIT)
    deadline = time.monotonic() + WAIT
    while run.windows().get(DESIGN.title("Form3")):
        assert time.monotonic() < deadline, "a Space after the first second did not press the hide button"
        time.sleep(0.1)


case_typing_elsewhere.nested = True

WORDS = ["il", "tea", "verde", "si", "beve", "caldo", "con", "un", "po", "di", "miele"]


def case_typing_through_ready(compositor, key):
    """A person types into another program for 5 s, a word every 300 ms with spaces and
    Returns, while the last stage window and the ready window open, each taking the keyboard
    as the compositor hands it over: nothing is pressed, and the program goes on with the
    ready window shown. After a second's pause the key (Space or Alt+F) presses Fine. The
    other program opens after the last stage window, so that the keyboard is its own when
    the typing starts."""
    def run_case(session, program, shim, holder):
        stage = 4.0
        run = Run(session, program, shim, round(stage * 1000))
        start = time.monotonic()
        run.press("Form1", "Command1")  # Black tea
        clicked = (start + time.monotonic()) / 2 + 0.1  # the press acts a tenth of a second after
        run.wait_for_window("Form5", timeout=3 * stage + WAIT)
        other = JsonLines(session.spawn([holder, "Altro programma"], name="wlholder", stdout=subprocess.PIPE))
        other.wait_for(lambda e: e["ev"] == "active", WAIT, "keyboard in the other program")

        ready = clicked + 4 * stage
        assert time.monotonic() < ready - 2.5, "the other program took too long to open"
        time.sleep(max(0.0, ready - 2.5 - time.monotonic()))
        began = time.monotonic()
        n = 0
        while time.monotonic() < began + 5.0:
            subprocess.run(["xdotool", "type", "--delay", "20", WORDS[n % len(WORDS)]], env=session.x.env(),
                           check=True, timeout=WAIT)
            subprocess.run(["xdotool", "key", "Return" if n % 5 == 4 else "space"], env=session.x.env(),
                           check=True, timeout=WAIT)
            n += 1
            time.sleep(max(0.0, began + n * 0.3 - time.monotonic()))
        stopped = time.monotonic()
        other.pump(0.2)
        assert any(e["ev"] == "inactive" for e in other.events), \
            f"the keyboard never left the other program: the case typed into it alone ({other.events})"

        run.still_running(f"after {n} words typed for another program")
        shown = run.windows()
        gone = [f for f in ["Form1", *STAGES] if not shown.get(DESIGN.title(f))]
        assert not gone, f"windows gone or never shown after typing meant for another program: {gone} ({shown})"

        time.sleep(max(0.0, stopped + 1.2 - time.monotonic()))
        subprocess.run(["xdotool", "key", key], env=session.x.env(), check=True, timeout=WAIT)
        code = run.ended()
        assert code == 0, f"exit code {code} after {key} on Fine"
    run_case.nested = True
    run_case.compositor = compositor
    return run_case


CASES = {
    "wayland_countdown": case_countdown,
    "wayland_typing_elsewhere": case_typing_elsewhere,
    **{f"wayland_typing_through_ready_{c}_{k.replace('+', '_')}": case_typing_through_ready(c, k)
       for c in ("weston", "mutter") for k in ("space", "alt+f")},
}


def on_compositor(case, program, shim, holder):
    """Runs a case on a compositor of its own, weston unless the case names another (nested in
    an X server where the case says so); the program's, the compositor's and the other
    client's output go to stderr where it fails."""
    shim, holder = os.path.abspath(shim), os.path.abspath(holder)

    def run_case(session):
        try:
            case(session, program, shim, holder)
        except AssertionError:
            for name in ("infusotto", session.compositor, "wlholder"):
                print(f"--- {name} ---\n" + session.output(name), file=sys.stderr)
            raise

    if getattr(case, "nested", False):
        compositor = getattr(case, "compositor", "weston")
        with XSession(None) as x, WaylandSession(nested_in=x, compositor=compositor) as session:
            run_case(session)
    else:
        with WaylandSession() as session:
            run_case(session)


def main(argv):
    return whole_runs(argv, CASES, on_compositor, tools=("STAGE_SHIM", "WLHOLDER"))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
