"""A private X desktop for end-to-end runs and the benchmark: Xvfb on a free display
number, a window manager (openbox, or mutter, KWin or xfwm4 as GNOME, KDE and XFCE run them
on X11, each on a private session bus), and xmapwatch reporting windows as they come and go;
on request another program holding the keyboard (xholder.py) and a private session bus for
the accessibility tree.

Everything started here is stopped when the session closes, on an exception, on
SIGTERM, SIGINT or SIGHUP, and (through PR_SET_PDEATHSIG) when the script is killed
outright, as a CTest timeout does. Standard library only, but for python3-xlib, which
reads properties and probes the window manager.
"""

import ctypes
import json
import os
import secrets
import selectors
import shutil
import signal
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OPENBOX_RC = os.path.join(HERE, "openbox-rc.xml")
XHOLDER = os.path.join(HERE, "xholder.py")

# The window managers a session can run, as their desktops start them on X11; all but
# openbox want a session bus.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--config-file", OPENBOX_RC, "--sm-disable"],
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin": ["kwin_x11", "--replace"],
    "xfwm4": ["xfwm4", "--replace", "--compositor=off"],
}

_libc = ctypes.CDLL(None, use_errno=True)
# python3-xlib finds the cookie through $XAUTHORITY, which is the process's: sessions
# started side by side take turns to connect.
_CONNECTING = threading.Lock()
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def _raise_exit(signum, _frame):
    raise SystemExit(128 + signum)


for _sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_sig, _raise_exit)


class Watch:
    """One xmapwatch process. Its events (dicts, see xmapwatch.cpp) pile up in .events as
    they are read; each gets its index as "i"."""

    def __init__(self, session, exec_argv=None, env=None):
        argv = [session.watcher]
        if exec_argv:
            argv += ["--exec", *exec_argv]
        self.proc = session.spawn(argv, stdout=subprocess.PIPE, name="xmapwatch", env=env)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self._selector = selectors.DefaultSelector()
        self._selector.register(self.proc.stdout, selectors.EVENT_READ)
        self._partial = b""
        self._eof = False
        self.events = []
        self.wait_for(lambda e: e["ev"] == "ready", 10, what="the watcher to start")

    def _read(self, timeout):
        if self._eof or not self._selector.select(timeout):
            return False
        try:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
        except BlockingIOError:
            return False
        if not chunk:
            self._eof = True
            return False
        lines = (self._partial + chunk).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            event = json.loads(line)
            event["i"] = len(self.events)
            self.events.append(event)
        return True

    def drain(self):
        """Reads what has arrived; returns the index the next event will have."""
        while self._read(0):
            pass
        return len(self.events)

    def wait_for(self, pred, timeout, start=0, what="an event"):
        deadline = time.monotonic() + timeout
        seen = start
        while True:
            for event in self.events[seen:]:
                if pred(event):
                    return event
            seen = len(self.events)
            if self._eof:
                raise AssertionError(f"xmapwatch ended while waiting for {what}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out after {timeout} s waiting for {what}")
            self._read(left)

    def pump(self, seconds):
        """Collects events for this long."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if self._eof:
                time.sleep(left)
                break
            self._read(left)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)

    def log(self):
        return "\n".join(json.dumps(e, ensure_ascii=False) for e in self.events)


class JsonLines:
    """A child's JSON lines on its stdout, read as they come."""

    def __init__(self, proc):
        self.proc = proc
        os.set_blocking(proc.stdout.fileno(), False)
        self._selector = selectors.DefaultSelector()
        self._selector.register(proc.stdout, selectors.EVENT_READ)
        self._partial = b""
        self.events = []

    def pump(self, timeout):
        if not self._selector.select(timeout):
            return
        try:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
        except BlockingIOError:
            return
        lines = (self._partial + chunk).split(b"\n")
        self._partial = lines.pop()
        self.events += [json.loads(line) for line in lines if line]

    def wait_for(self, pred, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            for e in self.events:
                if pred(e):
                    return e
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise AssertionError(f"no {what} ({'timed out' if left <= 0 else 'the process ended'})")
            self.pump(left)


class PrivateSession:
    """What every private desktop has: a folder of its own, the processes it started (each
    one's output in a log of its own) and, when asked for, a session bus. A subclass starts
    the display in _start and says what a client's environment is in env."""

    def __init__(self):
        self.tmp = None
        self.bus_address = None
        self._procs = []  # (name, Popen), stopped in reverse order

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for name, proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            if proc.stdout:
                proc.stdout.close()
        self._procs.clear()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def spawn(self, argv, name=None, stdout=None, env=None, **kw):
        """Starts a process that the session stops; its stderr (and stdout unless piped)
        goes to a log file, shown by output(name)."""
        name = name or os.path.basename(argv[0])
        log = open(os.path.join(self.tmp, f"{name}.log"), "ab")
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout or log, stderr=log,
                                env=env if env is not None else self.env(), preexec_fn=_die_with_parent, **kw)
        log.close()
        self._procs.append((name, proc))
        return proc

    def output(self, name):
        try:
            with open(os.path.join(self.tmp, f"{name}.log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def session_bus(self, services=True):
        """A private session bus for everything started from now on; the one already started,
        if any. With services, what is installed is started on it when first asked for (the
        accessibility bus, at-spi); without, nothing is (a notification daemon installed on
        this machine least of all). Anyone on it may watch every message."""
        if self.bus_address:
            return self.bus_address
        config = write_bus_config(self.tmp, services)
        proc = self.spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"], name="dbus",
                          stdout=subprocess.PIPE)
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        if not sel.select(15):
            raise AssertionError("the session bus did not start:\n" + self.output("dbus"))
        self.bus_address = proc.stdout.readline().decode().strip()
        if not self.bus_address:
            raise AssertionError("the session bus gave no address:\n" + self.output("dbus"))
        return self.bus_address


_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  {services}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def write_bus_config(folder, services=False, kind="session"):
    """A private bus's configuration (a session bus, or the kind named), written into folder,
    where the bus listens; its path. With services, what is installed is started on it when
    first asked for; services may also be the configuration's own service folders."""
    if services is True:
        services = "<standard_session_servicedirs/>"
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as f:
        f.write(_BUS_CONFIG.format(kind=kind, dir=folder, services=services or ""))
    return config


class XSession(PrivateSession):
    def __init__(self, watcher, screen="1280x1024x24", display=None, wm="openbox"):
        """display: a display number to take; by default Xvfb picks a free one. wm: one of
        WINDOW_MANAGERS."""
        super().__init__()
        self.watcher = watcher
        self.wm = wm
        self.screen = screen
        self.wanted_display = display
        self.display = None
        self._x = None

    # -- life cycle ---------------------------------------------------------------------

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="infusotto-x11-")
        for d in ("home", "config", "cache", "runtime"):
            os.mkdir(os.path.join(self.tmp, d), 0o700)
        self.xauthority = os.path.join(self.tmp, "Xauthority")
        cookie = secrets.token_hex(16)
        open(self.xauthority, "wb").close()
        # the server takes every cookie in the file, whatever display it names
        self._xauth("add", ":0", ".", cookie)

        read_fd, write_fd = os.pipe()
        where = [f":{self.wanted_display}", "-displayfd", str(write_fd)] if self.wanted_display is not None \
            else ["-displayfd", str(write_fd)]
        try:
            self.spawn(["Xvfb", *where, "-auth", self.xauthority, "-nolisten", "tcp",
                        "-noreset", "-screen", "0", self.screen],
                       name="Xvfb", pass_fds=(write_fd,), env=os.environ.copy())
            os.close(write_fd)
            write_fd = -1
            number = self._read_display_number(read_fd, 15)
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)
        self.display = f":{number}"
        self._xauth("add", self.display, ".", cookie)

        if self.wm != "openbox":
            self.session_bus()
        self.spawn(WINDOW_MANAGERS[self.wm], name=self.wm)
        self._wait_for_window_manager(15)

    def _read_display_number(self, fd, timeout):
        deadline = time.monotonic() + timeout
        data = b""
        sel = selectors.DefaultSelector()
        sel.register(fd, selectors.EVENT_READ)
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not sel.select(left):
                raise AssertionError("Xvfb did not report its display number:\n" + self.output("Xvfb"))
            chunk = os.read(fd, 64)
            if not chunk:
                raise AssertionError("Xvfb ended at start:\n" + self.output("Xvfb"))
            data += chunk
        return int(data.strip())

    def _connect(self):
        with _CONNECTING:
            os.environ["XAUTHORITY"] = self.xauthority
            from Xlib import display  # noqa: E402
            return display.Display(self.display)

    def _wait_for_window_manager(self, timeout):
        """Until the window manager manages windows. Openbox sets _NET_SUPPORTING_WM_CHECK
        before it handles map requests, and a window mapped in between stays unmapped for
        good; KWin and mutter name themselves before they manage anything. So a probe
        window is mapped, and must come back framed (reparented) and in _NET_CLIENT_LIST.
        One that does not within a moment is dropped for another, given longer. Then the probe goes, and
        must be gone from the list before the session is handed over. A window manager that is
        still starting may answer for windows that are gone meanwhile (its own, a frame it
        drops): a BadWindow is no verdict, only a probe to try again."""
        from Xlib import X  # noqa: E402
        from Xlib.error import BadWindow  # noqa: E402
        deadline = time.monotonic() + timeout
        d = self._connect()
        # Errors of requests without a reply come later, with another request: none of them
        # says whether the manager is ready, and the probe below tells that itself.
        d.set_error_handler(lambda error, request: None)
        try:
            root = d.screen().root
            client_list = d.intern_atom("_NET_CLIENT_LIST")

            def listed(win):
                prop = root.get_full_property(client_list, X.AnyPropertyType)
                return prop is not None and win.id in prop.value

            def until(done, within):
                end = min(deadline, time.monotonic() + within)
                while not done():
                    if time.monotonic() > end:
                        return False
                    time.sleep(0.01)
                return True

            wm_check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
            until(lambda: root.get_full_property(wm_check, X.AnyPropertyType) is not None, timeout)
            patience = 0.05  # doubled at each probe, for a loaded machine
            while True:
                probe = root.create_window(0, 0, 16, 16, 0, d.screen().root_depth)
                try:
                    probe.map()
                    d.sync()
                    managed = until(lambda: probe.query_tree().parent.id != root.id and listed(probe), patience)
                except BadWindow:
                    managed = False
                patience *= 2
                probe.destroy()
                d.sync()
                try:
                    if managed and until(lambda: not listed(probe), timeout):
                        return
                except BadWindow:
                    pass
                if time.monotonic() > deadline:
                    raise AssertionError(f"{self.wm} did not come to manage windows:\n" + self.output(self.wm))
        finally:
            d.close()

    def close(self):
        if self._x is not None:
            self._x.close()
            self._x = None
        super().close()

    # -- processes ----------------------------------------------------------------------

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(DISPLAY=self.display or "", XAUTHORITY=self.xauthority,
                   HOME=os.path.join(self.tmp, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.tmp, "runtime"),
                   QT_QPA_PLATFORM="xcb")
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

    def watch(self, exec_argv=None, env=None):
        """env: the environment of the watcher and the program; the session's by default."""
        return Watch(self, exec_argv, env)

    def _xauth(self, *args):
        subprocess.run(["xauth", "-q", "-f", self.xauthority, *args], check=True, env=os.environ.copy())

    def other_program(self, title="Altro programma", box=None):
        """Another application's window, mapped, at box (x, y, width, height) if given; its
        key presses are in .events."""
        argv = ["/usr/bin/python3", XHOLDER, title, *map(str, box or ())]
        proc = self.spawn(argv, name="xholder", stdout=subprocess.PIPE)
        other = JsonLines(proc)
        other.win = other.wait_for(lambda e: e["ev"] == "mapped", 15, "window of the other program")["win"]
        return other

    # -- what the window manager knows ---------------------------------------------------

    def x(self):
        """A connection of our own to the display (python3-xlib), for reading properties."""
        if self._x is None:
            self._x = self._connect()
        return self._x

    def active_window(self):
        d = self.x()
        prop = d.screen().root.get_full_property(d.intern_atom("_NET_ACTIVE_WINDOW"), 0)
        return prop.value[0] if prop and len(prop.value) else 0

    def input_focus(self):
        focus = self.x().get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    def placed(self, win):
        """(client, frame) of a window as they are now: x, y, width, height on the screen."""
        d = self.x()
        root = d.screen().root
        w = d.create_resource_object("window", win)
        g = w.get_geometry()
        at = w.translate_coords(root, 0, 0)
        client = (-at.x, -at.y, g.width, g.height)
        frame = w
        while (parent := frame.query_tree().parent).id != root.id:
            frame = parent
        fg = frame.get_geometry()
        return client, (fg.x, fg.y, fg.width + 2 * fg.border_width, fg.height + 2 * fg.border_width)

    def asks_for_attention(self, win):
        """The urgency hint (ICCCM WM_HINTS) or EWMH's demands-attention state."""
        d = self.x()
        w = d.create_resource_object("window", win)
        hints = w.get_wm_hints()
        urgent = bool(hints and hints.flags & (1 << 8))
        state = w.get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
        demands = bool(state and d.intern_atom("_NET_WM_STATE_DEMANDS_ATTENTION") in state.value)
        return urgent or demands

    def off_the_taskbar(self, win):
        """EWMH's skip-taskbar state: no entry in a taskbar or window switcher."""
        d = self.x()
        state = d.create_resource_object("window", win).get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
        return bool(state and d.intern_atom("_NET_WM_STATE_SKIP_TASKBAR") in state.value)

    def stacking(self):
        """The managed windows from bottom to top, as the window manager says
        (_NET_CLIENT_LIST_STACKING) and as the server stacks their frames (XQueryTree)."""
        d = self.x()
        root = d.screen().root
        prop = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"), 0)
        said = list(prop.value) if prop else []
        frames = [c.id for c in root.query_tree().children]

        def frame_of(win):
            w = d.create_resource_object("window", win)
            while (parent := w.query_tree().parent).id != root.id:
                w = parent
            return w.id
        by_frame = {frame_of(win): win for win in said}
        return said, [by_frame[f] for f in frames if f in by_frame]

    def above(self, win, other):
        """Whether win is stacked above other, both by the window manager's word and on the
        server."""
        return all(win in order and other in order and order.index(win) > order.index(other)
                   for order in self.stacking())

    def held_above(self, win):
        d = self.x()
        state = d.create_resource_object("window", win).get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
        return bool(state and d.intern_atom("_NET_WM_STATE_ABOVE") in state.value)

    def wait_until(self, pred, timeout, what):
        deadline = time.monotonic() + timeout
        while not pred():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout} s waiting for {what}")
            time.sleep(0.05)

    # -- a person at the desktop --------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env(), check=True, timeout=15)

    def click(self, x, y):
        # XTEST requests are carried out in order: the press lands where the pointer went.
        # (--sync would hang when the pointer is already there.)
        self.xdotool("mousemove", x, y, "click", "1")

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def close_window(self, win):
        """The window manager's close, as its close box does."""
        self.xdotool("windowactivate", "--sync", win, "key", "--clearmodifiers", "alt+F4")

    def kill_server(self):
        """The X server goes away at once, as when a remote display's connection drops."""
        for name, proc in self._procs:
            if name == "Xvfb":
                proc.kill()
                proc.wait()
