#!/usr/bin/python3
"""The program leaves nothing behind: no file in its home, temporary or runtime folder, no
process of its own (a dbus-daemon autolaunched for want of a session bus), no core dump,
no listener; and it says in Italian why it cannot start where it has no desktop.

    no_trace_test.py PROGRAM XMAPWATCH CASE
    no_trace_test.py --list
"""

import os
import resource
import secrets
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import LSAN_SUPPRESSIONS, WAIT, Run, about_button, app_map, tea_button, whole_runs  # noqa: E402
from xsession import XSession  # noqa: E402

MARK = "INFUSOTTO_TRACE_MARK"  # in the program's environment, and so in that of all it starts


def files_in(folder):
    found = []
    for base, dirs, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(base, n), folder) for n in dirs + names]
    return sorted(found)


def marked_processes(mark):
    """Every process still alive that inherited the mark: whatever the program started."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"{MARK}={mark}".encode() in f.read().split(b"\0"):
                    with open(f"/proc/{pid}/cmdline", "rb") as c:
                        found.append((int(pid), c.read().replace(b"\0", b" ").decode(errors="replace").strip()))
        except OSError:
            pass  # gone meanwhile, or not ours to read
    return found


def allow_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


class Folders:
    """Empty folders for the program's home, temporary files, runtime files and working
    directory."""

    NAMES = ("home", "tmp", "runtime", "cwd")

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="infusotto-trace-")
        for name in self.NAMES:
            os.mkdir(os.path.join(self.root, name), 0o700)
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)

    def __getitem__(self, name):
        return os.path.join(self.root, name)

    def left(self):
        return {name: files_in(self[name]) for name in self.NAMES if files_in(self[name])}


def quiet_lsan():
    # A sanitizer build may leave nothing on stderr either, not even its tally of suppressions.
    return ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={LSAN_SUPPRESSIONS}",
                                  "print_suppressions=0"]))


def private_env(folders, runtime_dir=True, **extra):
    """An environment with no session bus and no settings of the caller's: HOME, TMPDIR and
    XDG_RUNTIME_DIR are the test's empty folders (XDG_RUNTIME_DIR unset on request)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "QT_", "WAYLAND_"))}
    env.pop("SESSION_MANAGER", None)
    env.update(HOME=folders["home"], TMPDIR=folders["tmp"], LSAN_OPTIONS=quiet_lsan())
    if runtime_dir:
        env["XDG_RUNTIME_DIR"] = folders["runtime"]
    env.update(extra)
    return env


class QuietRun(Run):
    """The program on the session's desktop, in the given environment and working folder."""

    def __init__(self, session, watch, program, env, cwd):
        self.s, self.w = session, watch
        self.proc = session.spawn([program], name="infusotto", env=env, cwd=cwd)
        self.form1 = self.w.wait_for(app_map(), WAIT, what="the program's first window")
        self.w.wait_for(lambda e: e["ev"] == "paint" and e["win"] == self.form1["win"], WAIT,
                        what="the first window to be painted")


def case_no_trace(runtime_dir):
    def run_case(program, watcher):
        mark = secrets.token_hex(8)
        with Folders() as folders, XSession(watcher) as session:
            # Qt's own choice of platform: QT_QPA_PLATFORM is left out.
            env = private_env(folders, runtime_dir, DISPLAY=session.display, XAUTHORITY=session.xauthority,
                              **{MARK: mark})
            watch = session.watch()
            try:
                run = QuietRun(session, watch, program, env, folders["cwd"])
                release = run.click(run.form1, about_button())
                box = watch.wait_for(app_map(exclude=(run.form1["win"],)), WAIT, release["i"], "the About box")
                watch.wait_for(lambda e: e["ev"] == "paint" and e["win"] == box["win"], WAIT, box["i"],
                               "the About box to be painted")
                session.key("Escape")
                run.unmapped(box["win"], box["i"])
                release = run.click(run.form1, tea_button("black"))
                form2 = watch.wait_for(app_map("Form2"), WAIT, release["i"], "the first stage window")
                for win in (form2["win"], run.form1["win"]):
                    mark_at = watch.drain()
                    session.close_window(win)
                    run.unmapped(win, mark_at)
                code = run.ended()
            except AssertionError:
                print("--- watcher ---\n" + watch.log(), file=sys.stderr)
                raise
            finally:
                stray = marked_processes(mark)
                for pid, _ in stray:
                    os.kill(pid, 15)
            stderr = session.output("infusotto")
            faults = []
            if code != 0:
                faults.append(f"exit code {code} after the last window was closed")
            if stray:
                faults.append(f"processes the program started are still alive: {stray}")
            if folders.left():
                faults.append(f"the program left files behind: {folders.left()}")
            if stderr:
                faults.append(f"the program wrote on stderr:\n{stderr}")
            assert not faults, "\n".join(faults)
    return run_case


def start_without_desktop(program, folders, **env):
    """Starts the program where it cannot open a window; returns its exit code and stderr."""
    try:
        proc = subprocess.run([program], env=private_env(folders, **env), cwd=folders["cwd"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT,
                              preexec_fn=allow_core_dumps)
    except subprocess.TimeoutExpired as running:
        return f"still running after {WAIT} s", running.stderr.decode(errors="replace") if running.stderr else ""
    return proc.returncode, proc.stderr


def free_display_number():
    """A display number no X server holds: no lock file, no socket; far above the numbers
    that servers started with -displayfd take."""
    while True:
        n = 1000 + secrets.randbelow(50000)
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n


def case_no_desktop(program, _watcher):
    dead = f":{free_display_number()}"
    cases = [
        ({}, "nessun display X (DISPLAY non è impostata)"),
        ({"DISPLAY": dead}, f"il display X «{dead}» non risponde"),
    ]
    faults = []
    for env, names in cases:
        with Folders() as folders:
            code, stderr = start_without_desktop(program, folders, **env)
            left = folders.left()
        expected = f"Infusotto: non c'è un desktop su cui aprire le finestre: {names}.\n"
        if code != 1:
            faults.append(f"{env}: exit code {code}, expected 1")
        if stderr != expected:
            faults.append(f"{env}: stderr {stderr!r}, expected {expected!r}")
        if left:
            faults.append(f"{env}: left behind {left}")  # a core dump among them
    assert not faults, "\n".join(faults)


def case_refused_platform(program, watcher):
    # On a working desktop, so the platform alone is what the program refuses.
    faults = []
    with XSession(watcher) as session:
        for platform, name in (("vnc:port=0", "vnc"), ("offscreen", "offscreen"), ("minimal", "minimal"),
                               ("xcb;eglfs", "eglfs")):
            with Folders() as folders:
                code, stderr = start_without_desktop(program, folders, QT_QPA_PLATFORM=platform,
                                                     DISPLAY=session.display, XAUTHORITY=session.xauthority)
            expected = (f"Infusotto: la piattaforma «{name}» (QT_QPA_PLATFORM={platform}) non è ammessa: "
                        "le finestre si aprono sul desktop, con xcb o wayland.\n")
            if code != 1:
                faults.append(f"{platform}: exit code {code}, expected 1")
            if stderr != expected:
                faults.append(f"{platform}: stderr {stderr!r}, expected {expected!r}")
    assert not faults, "\n".join(faults)


def case_display_lost(program, watcher):
    # Qt ends the program when its X server goes; a sanitizer build finds no leak but what
    # the suppressions name, and nothing dumps core.
    with Folders() as folders, XSession(watcher) as session:
        env = private_env(folders, DISPLAY=session.display, XAUTHORITY=session.xauthority)
        watch = session.watch()
        run = QuietRun(session, watch, program, env, folders["cwd"])
        session.kill_server()
        code = run.ended()
        stderr = session.output("infusotto")
        left = folders.left()
    assert code == 1, f"exit code {code} when the display went away, expected 1\n{stderr}"
    assert "Sanitizer" not in stderr, f"the sanitizer reported:\n{stderr}"
    assert not left, f"left behind: {left}"


CASES = {
    "no_trace": case_no_trace(runtime_dir=True),
    "no_trace_without_runtime_dir": case_no_trace(runtime_dir=False),
    "no_desktop": case_no_desktop,
    "refused_platform": case_refused_platform,
    "display_lost": case_display_lost,
}


if __name__ == "__main__":
    sys.exit(whole_runs(sys.argv, CASES))
