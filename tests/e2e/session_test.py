#!/usr/bin/python3
"""Unusual but real sessions: a platform plugin missing, a compositor that does not answer,
absurd scales, low limits, unusable runtime folders, locales that are not UTF-8. Each one
ends in a refusal in Italian (exit 1, not by a signal, no core, nothing left), or in a
normal run: the selection window at its design place and size, closed with exit 0.

    session_test.py PROGRAM XMAPWATCH WINDOWS_JSON CASE
    session_test.py --list
"""

import errno
import os
import pwd
import resource
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (DESIGN, WAIT, app_map, check_placed, shortened_stages, tea_button, visible_centre,  # noqa: E402
                      whole_runs)
from no_trace_test import MARK, Folders, files_in, marked_processes, private_env  # noqa: E402
from xsession import XSession, _die_with_parent  # noqa: E402

MB = 1 << 20


def sanitized(program):
    """An ASan build reserves terabytes of shadow memory: it cannot start under ulimit -v."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


def platform_plugins():
    out = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], capture_output=True, text=True, check=True)
    return os.path.join(out.stdout.strip(), "platforms")


class Listener:
    """A Wayland socket where no compositor answers: one that hangs up on every client, or
    one that takes connections and never reads them (a stopped compositor)."""

    def __init__(self, path, hang_up):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(16)
        self.held = []
        if hang_up:
            threading.Thread(target=self._hang_up, daemon=True).start()

    def _hang_up(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            client.close()

    def close(self):
        self.sock.close()


class Fixture:
    """The folders of one start, and the Wayland sockets named after their behaviour in a
    runtime folder of its own: "dead" (nobody listens), "hangup", "stopped"."""

    def __enter__(self):
        self.folders = Folders().__enter__()
        self.root = os.path.join(self.folders.root, "fixture")
        os.mkdir(self.root, 0o700)
        self.wayland_dir = os.path.join(self.root, "wayland")
        os.mkdir(self.wayland_dir, 0o700)
        dead = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        dead.bind(os.path.join(self.wayland_dir, "dead"))
        dead.close()
        self.listeners = [Listener(os.path.join(self.wayland_dir, name), name == "hangup")
                          for name in ("hangup", "stopped")]
        return self

    def __exit__(self, *exc):
        for listener in self.listeners:
            listener.close()
        self.folders.__exit__(*exc)

    def path(self, name):
        return os.path.join(self.root, name)


def child_setup(limits):
    def setup():
        _die_with_parent()
        # A crash would leave its core in the working folder, which must stay empty.
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        for which, soft, hard in limits:
            resource.setrlimit(which, (soft, hard))
    return setup


def start(program, fixture, env, limits=(), wrap=()):
    err = open(os.path.join(fixture.root, "stderr"), "wb")
    proc = subprocess.Popen([*wrap, program], env=env, cwd=fixture.folders["cwd"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=err, preexec_fn=child_setup(limits))
    err.close()
    return proc


def stderr_of(fixture):
    with open(os.path.join(fixture.root, "stderr"), encoding="utf-8", errors="replace") as f:
        return f.read()


def ended(proc, timeout):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return f"still running after {timeout} s"


def trace_faults(mark, fixture):
    """Whatever the program left: processes of its own, files in its folders (a core among
    them). Kills what it finds."""
    faults = []
    stray = marked_processes(mark)
    for pid, _ in stray:
        os.kill(pid, 9)
    if stray:
        faults.append(f"processes left: {stray}")
    if fixture.folders.left():
        faults.append(f"files left: {fixture.folders.left()}")
    return faults


def without_plugin(name):
    """Runs the program with Qt's platform folder replaced, in a mount namespace of its own,
    by one that holds every plugin but the named one's: as where its package is not
    installed."""
    def wrap(fixture):
        folder = fixture.path("platforms")
        os.mkdir(folder)
        for plugin in os.listdir(platform_plugins()):
            if name not in plugin:
                os.symlink(os.path.join(platform_plugins(), plugin), os.path.join(folder, plugin))
        return ["unshare", "--mount", "sh", "-c", 'mount --bind "$0" "$1" && exec "$2"', folder, platform_plugins()]
    return wrap


# Starts that the program refuses: (what, environment, limits, the line's beginning, wrap).
REFUSALS = [
    ("native Wayland, no wayland plugin", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "hangup"}, (),
     "non c'è un desktop su cui aprire le finestre: la piattaforma «wayland» non è installata "
     "(è nel pacchetto qt6-wayland).", without_plugin("wayland")),
    ("wayland-<garbage>", {"QT_QPA_PLATFORM": "wayland-garbage"}, (),
     "non c'è un desktop su cui aprire le finestre: la piattaforma «wayland-garbage» non è installata (",
     None),
    ("wayland, nobody listens", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "dead"}, (),
     "non c'è un desktop su cui aprire le finestre: il display Wayland «dead» non risponde.", None),
    ("wayland, the compositor hangs up", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "hangup"}, (),
     "non c'è un desktop su cui aprire le finestre: il display Wayland «hangup» non risponde.", None),
    ("wayland, the compositor is stopped", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "stopped"}, (),
     "non c'è un desktop su cui aprire le finestre: il display Wayland «stopped» non risponde.", None),
    ("ulimit -n 10", {}, ((resource.RLIMIT_NOFILE, 10, 10),), "il limite dei file aperti (ulimit -n 10) lascia ",
     None),
    *[(f"ulimit -v {mb} MB", {}, ((resource.RLIMIT_AS, mb * MB, mb * MB),),
       f"il limite della memoria virtuale (ulimit -v {mb * 1024}) è di {mb} MB, ne servono almeno ", None)
      for mb in (150, 300, 400)],
]


def case_refusals(program, watcher):
    faults = []
    with XSession(watcher) as session:
        for what, extra, limits, line, wrap in REFUSALS:
            if any(which == resource.RLIMIT_AS for which, _, _ in limits) and sanitized(program):
                print(f"{what}: left out, a sanitizer build cannot run under an address-space limit")
                continue
            if wrap and os.geteuid() != 0:
                print(f"{what}: left out, a mount namespace needs root")
                continue
            mark = secrets.token_hex(8)
            with Fixture() as fixture:
                env = private_env(fixture.folders, DISPLAY=session.display, XAUTHORITY=session.xauthority,
                                  XDG_RUNTIME_DIR=fixture.wayland_dir, **{MARK: mark, **extra})
                proc = start(program, fixture, env, limits, wrap(fixture) if wrap else ())
                code = ended(proc, WAIT)
                stderr = stderr_of(fixture)
                row = [f"exit code {code}, expected 1"] if code != 1 else []
                expected = "Infusotto: " + line
                if not (stderr.startswith(expected) and stderr.endswith(".\n") and stderr.count("\n") == 1):
                    row.append(f"stderr {stderr!r}, expected one line starting {expected!r}")
                row += trace_faults(mark, fixture)
            faults += [f"{what}: {fault}" for fault in row]
    assert not faults, "\n".join(faults)


def normal_run(program, session, extra=None, limits=(), stderr="", runtime_dir=True, fixtures=None, tea=False):
    """Starts the program, checks its selection window at its design place and size, closes
    it and checks the exit code, stderr and traces. The faults found."""
    mark = secrets.token_hex(8)
    with Fixture() as fixture:
        values = {k: (v(fixture) if callable(v) else v) for k, v in (extra or {}).items()}
        if fixtures:
            fixtures(fixture)
        before = files_in(fixture.root)
        env = private_env(fixture.folders, runtime_dir, DISPLAY=session.display, XAUTHORITY=session.xauthority,
                          **{MARK: mark, **values})
        watch = session.watch()
        proc = start(program, fixture, env, limits)
        faults = []
        try:
            form1 = watch.wait_for(app_map("Form1"), WAIT, what="the selection window")
            check_placed(form1, "Form1")
            watch.wait_for(lambda e: e["ev"] == "paint" and e["win"] == form1["win"], WAIT, form1["i"],
                           "the selection window to be painted")
            windows = [form1["win"]]
            if tea:
                cx, cy = visible_centre(tea_button("black"), form1["w"], form1["h"])
                mark_at = watch.drain()
                session.click(form1["x"] + cx, form1["y"] + cy)
                form2 = watch.wait_for(app_map("Form2"), WAIT, mark_at, "the first stage window")
                check_placed(form2, "Form2")
                watch.wait_for(lambda e: e["ev"] == "paint" and e["win"] == form2["win"], WAIT, form2["i"],
                               "the first stage window to be painted")
                windows.insert(0, form2["win"])
            for win in windows:
                mark_at = watch.drain()
                session.close_window(win)
                watch.wait_for(lambda e, w=win: e["ev"] in ("unmap", "destroy") and e["win"] == w, WAIT, mark_at,
                               f"window {win} to go")
        except AssertionError as err:
            faults.append(str(err))
        code = ended(proc, WAIT)
        watch.stop()
        if code != 0:
            faults.append(f"exit code {code}, expected 0")
        got = stderr_of(fixture)
        if got != stderr:
            faults.append(f"stderr {got!r}, expected {stderr!r}")
        os.unlink(os.path.join(fixture.root, "stderr"))
        after = files_in(fixture.root)
        if after != before:
            faults.append(f"the fixture changed: {sorted(set(after) ^ set(before))}")
        faults += trace_faults(mark, fixture)
    return faults


def run_table(program, watcher, rows):
    """The faults of every row."""
    faults = []
    with XSession(watcher) as session:
        for what, kwargs in rows:
            faults += [f"{what}: {fault}" for fault in normal_run(program, session, **kwargs)]
    return faults


def ignored(name, value, what):
    return f"Infusotto: {name}=«{value}» non è {what}: non se ne tiene conto.\n"


SCALE = "una scala utilizzabile (da 0,5 a 8)"


def case_scales(program, watcher):
    rows = [(f"QT_SCALE_FACTOR={v}", {"extra": {"QT_SCALE_FACTOR": v}, "stderr": ignored("QT_SCALE_FACTOR", v, SCALE)})
            for v in ("0", "1e9", "nan", "inf", "-1", "abc")]
    rows += [
        ("QT_FONT_DPI=100000", {"extra": {"QT_FONT_DPI": "100000"}, "stderr": ignored(
            "QT_FONT_DPI", "100000", "una risoluzione utilizzabile (da 48 a 768 punti per pollice)")}),
        ("QT_SCREEN_SCALE_FACTORS=inf", {"extra": {"QT_SCREEN_SCALE_FACTORS": "inf"}, "stderr": ignored(
            "QT_SCREEN_SCALE_FACTORS", "inf", "un elenco di scale utilizzabili (da 0,5 a 8)")}),
    ]
    faults = run_table(program, watcher, rows)
    # The same value as an X resource, as xrdb sets it: the window still opens at its place.
    with XSession(watcher) as session:
        def xrdb(*args, text=""):
            subprocess.run(["xrdb", "-display", session.display, *args], input=text, text=True, check=True,
                           env={**os.environ, "XAUTHORITY": session.xauthority})
        for value in ("100000", "12"):
            xrdb("-merge", text=f"Xft.dpi: {value}\n")
            faults += [f"Xft.dpi: {value}: {fault}" for fault in normal_run(program, session, stderr=ignored(
                "Xft.dpi", value, "una risoluzione utilizzabile (da 48 a 768 punti per pollice)"))]
            xrdb("-remove")
        # QT_FONT_DPI stands over it, as in Qt.
        xrdb("-merge", text="Xft.dpi: 100000\n")
        faults += [f"Xft.dpi under QT_FONT_DPI: {fault}"
                   for fault in normal_run(program, session, extra={"QT_FONT_DPI": "96"})]
    assert not faults, "\n".join(faults)


def case_platform_lists(program, watcher):
    # The first entry's display does not answer: the next one is tried, and Qt is not
    # left to try the first again.
    rows = [(f"wayland;xcb, Wayland socket {name}",
             {"extra": {"QT_QPA_PLATFORM": "wayland;xcb", "WAYLAND_DISPLAY": name,
                        "XDG_RUNTIME_DIR": lambda f: f.wayland_dir}})
            for name in ("dead", "hangup", "stopped")]
    faults = run_table(program, watcher, rows)
    assert not faults, "\n".join(faults)


def other_users_folder(fixture):
    folder = fixture.path("other")
    os.mkdir(folder, 0o700)
    os.chown(folder, pwd.getpwnam("nobody").pw_uid, -1)


def case_runtime_dirs(program, watcher):
    # Qt would warn, then make $TMPDIR/runtime-$USER or the folder itself, and leave it.
    def file(fixture):
        open(fixture.path("file"), "w").close()

    def open_folder(fixture):
        os.mkdir(fixture.path("open"))
        os.chmod(fixture.path("open"), 0o777)

    root_runtime = f"/runtime-{pwd.getpwuid(os.geteuid()).pw_name}"
    assert not os.path.exists(root_runtime), f"{root_runtime} is there before the test: remove it"
    rows = [
        ("a file", {"extra": {"XDG_RUNTIME_DIR": lambda f: f.path("file")}, "fixtures": file}),
        ("a 0777 folder", {"extra": {"XDG_RUNTIME_DIR": lambda f: f.path("open")}, "fixtures": open_folder}),
        ("a relative path", {"extra": {"XDG_RUNTIME_DIR": "runtime"}}),
        ("a missing folder", {"extra": {"XDG_RUNTIME_DIR": lambda f: f.path("missing")}}),
        ("unset, TMPDIR missing", {"extra": {"TMPDIR": lambda f: f.path("no-tmp")}, "runtime_dir": False}),
    ]
    if os.geteuid() == 0:
        rows.append(("another user's folder", {"extra": {"XDG_RUNTIME_DIR": lambda f: f.path("other")},
                                               "fixtures": other_users_folder}))
    else:
        print("another user's folder: left out, it needs root to make")
    faults = run_table(program, watcher, rows)
    if os.path.exists(root_runtime):
        os.rmdir(root_runtime)
        faults.append(f"{root_runtime} was made")
    assert not faults, "\n".join(faults)


def case_limits(program, watcher):
    rows = [
        # A low soft limit under a high hard one is raised as far as is needed.
        ("ulimit -Sn 16", {"limits": ((resource.RLIMIT_NOFILE, 16, 4096),), "tea": True}),
    ]
    if sanitized(program):
        print("ulimit -v: left out, a sanitizer build cannot run under an address-space limit")
    else:
        # Just above what the program asks for: every Qt thread still starts.
        rows.append(("ulimit -v 512 MB", {"limits": ((resource.RLIMIT_AS, 512 * MB, 512 * MB),), "tea": True}))
    faults = run_table(program, watcher, rows)
    assert not faults, "\n".join(faults)


# Qt's gui thread pool lets a thread go after 30 s without work; the next painting task
# that needs one starts it anew.
POOL_EXPIRY = 30


def thread_refused_run(program, session, after_ms):
    """Starts the program with every thread refused once after_ms have passed; with a delay,
    waits for the selection window and for Qt's idle painting threads to go, then clicks a
    tea button so that the first stage window's painting starts one. The faults found."""
    mark = secrets.token_hex(8)
    faults = []
    with Fixture() as fixture:
        env = private_env(fixture.folders, DISPLAY=session.display, XAUTHORITY=session.xauthority,
                          LD_PRELOAD=os.environ["E2E_THREAD_SHIM"], INFUSOTTO_THREAD_SHIM_AFTER_MS=str(after_ms),
                          # The shim comes before a sanitizer build's runtime, which it does not need first.
                          ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                              "verify_asan_link_order=0"])),
                          **{MARK: mark})
        watch = session.watch()
        started = time.monotonic()
        proc = start(program, fixture, env)
        try:
            if after_ms:
                form1 = watch.wait_for(app_map("Form1"), WAIT, what="the selection window")
                watch.wait_for(lambda e: e["ev"] == "paint" and e["win"] == form1["win"], WAIT, form1["i"],
                               "the selection window to be painted")
                painted = time.monotonic()
                time.sleep(max(started + after_ms / 1000, painted + POOL_EXPIRY + 2) - time.monotonic())
                if proc.poll() is not None:
                    faults.append(f"ended before the click, exit code {proc.returncode}")
                cx, cy = visible_centre(tea_button("black"), form1["w"], form1["h"])
                session.click(form1["x"] + cx, form1["y"] + cy)
        except AssertionError as err:
            faults.append(str(err))
        code = ended(proc, WAIT)
        watch.stop()
        if code != 1:
            faults.append(f"exit code {code}, expected 1")
        expected = ("Infusotto: Errore di run-time 7: Memoria esaurita.\nOperazione non riuscita: Start.\n"
                    f"Il sistema non ha avviato un thread ({os.strerror(errno.EAGAIN)}).\n")
        got = stderr_of(fixture)
        if got != expected:
            faults.append(f"stderr {got!r}, expected {expected!r}")
        faults += trace_faults(mark, fixture)
    return faults


def case_threads(program, watcher):
    """A thread that cannot start ends the program with the error report on stderr, where
    Qt would leave it waiting for that thread for ever."""
    rows = [
        ("every thread refused", 0),
        # Refused once the selection window is up: the first stage window's painting.
        ("a painting thread refused mid-run", 10000),
    ]
    faults = []
    with XSession(watcher) as session:
        for what, after_ms in rows:
            faults += [f"{what}: {fault}" for fault in thread_refused_run(program, session, after_ms)]
    assert not faults, "\n".join(faults)


def iso_8859_1_locale(folder):
    """An Italian ISO-8859-1 locale made in a private folder, for LOCPATH."""
    subprocess.run(["localedef", "-i", "it_IT", "-f", "ISO-8859-1", os.path.join(folder, "it_IT.ISO-8859-1")],
                   check=True, capture_output=True)
    charmap = subprocess.run(["locale", "charmap"], env={"LOCPATH": folder, "LC_ALL": "it_IT.ISO-8859-1"},
                             capture_output=True, text=True).stdout.strip()
    assert charmap == "ISO-8859-1", f"the made locale's character set is {charmap!r}"
    return {"LOCPATH": folder, "LC_ALL": "it_IT.ISO-8859-1"}


def read_names(session, win):
    """The names a window manager reads, decoded by their types; None where unset."""
    from Xlib import X
    d = session.x()
    w = d.create_resource_object("window", win)
    names = {}
    for prop in ("WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"):
        value = w.get_full_property(d.intern_atom(prop), X.AnyPropertyType)
        if value is None:
            names[prop] = None
            continue
        kind = d.get_atom_name(value.property_type)
        data = value.value if isinstance(value.value, bytes) else bytes(value.value)
        if kind == "UTF8_STRING":
            names[prop] = data.decode("utf-8", errors="replace")
        elif kind == "STRING" or (kind == "COMPOUND_TEXT" and b"\x1b" not in data):
            names[prop] = data.decode("latin-1")
        else:
            names[prop] = f"<{kind}> {data!r}"
    return names


TITLES_STAGE_MS = 2000


def case_titles(program, watcher):
    """The stage windows' titles reach the window manager right in C, POSIX and ISO-8859-1
    locales: the second stage's title holds an "è"."""
    work = tempfile.mkdtemp(prefix="infusotto-locale-")
    faults = []
    try:
        locales = {"LC_ALL=C": {"LC_ALL": "C"}, "LANG=POSIX": {"LANG": "POSIX"},
                   "it_IT.ISO-8859-1": iso_8859_1_locale(work)}
        runs = []
        with Fixture() as fixture:
            try:
                # One desktop each, all counting at once, the stages shortened.
                for what, extra in locales.items():
                    session = XSession(watcher).__enter__()
                    runs.append((what, session))
                    env = {k: v for k, v in private_env(fixture.folders, DISPLAY=session.display,
                                                        XAUTHORITY=session.xauthority, **extra).items()
                           if not (k.startswith("LC_") or k == "LANG") or k in extra}
                    env.update(shortened_stages(TITLES_STAGE_MS))
                    watch = session.watch()
                    session.spawn([program], name="infusotto", env=env, cwd=fixture.folders["cwd"])
                    form1 = watch.wait_for(app_map("Form1"), WAIT, what=f"{what}: the selection window")
                    cx, cy = visible_centre(tea_button("black"), form1["w"], form1["h"])
                    session.click(form1["x"] + cx, form1["y"] + cy)
                    runs[-1] = (what, session, watch, form1)
                for what, session, watch, form1 in runs:
                    form3 = watch.wait_for(app_map("Form3"), 2 * TITLES_STAGE_MS / 1000 + WAIT,
                                           what=f"{what}: the second stage window")
                    form2 = watch.wait_for(app_map("Form2"), 0, what=f"{what}: the first stage window")
                    for kind, e in (("Form1", form1), ("Form2", form2), ("Form3", form3)):
                        title = DESIGN.title(kind)
                        for prop, name in read_names(session, e["win"]).items():
                            if prop.startswith("WM_ICON") and name is None:
                                continue  # a window manager falls back on WM_NAME
                            if name != title:
                                faults.append(f"{what}: {kind} {prop} is {name!r}, expected {title!r}")
                    stderr = session.output("infusotto")
                    if stderr:
                        faults.append(f"{what}: stderr {stderr!r}")
            finally:
                for run in reversed(runs):
                    run[1].close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    assert not faults, "\n".join(faults)


CASES = {
    "session_refusals": case_refusals,
    "session_scales": case_scales,
    "session_platform_lists": case_platform_lists,
    "session_runtime_dirs": case_runtime_dirs,
    "session_limits": case_limits,
    "session_threads": case_threads,
    "session_titles": case_titles,
}


if __name__ == "__main__":
    sys.exit(whole_runs(sys.argv, CASES))
