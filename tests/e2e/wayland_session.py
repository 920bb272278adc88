"""A private Wayland desktop for end-to-end runs: weston on its headless backend (no input
device), or nested in a private X server, whose keyboard and pointer weston takes as its
seat; a private runtime folder (mode 0700) and a private session bus, which the
accessibility bus (at-spi) is started on when first asked for.

Everything started here is stopped when the session closes, on an exception, on SIGTERM or
SIGHUP, and (through PR_SET_PDEATHSIG) when the script is killed outright, as a CTest
timeout does. Standard library only.
"""

import ctypes
import os
import selectors
import shutil
import signal
import socket
import subprocess
import tempfile
import time

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
SOCKET = "wayland-infusotto"

# No panel, no screen saver, no on-screen keyboard: only the windows under test.
WESTON_INI = """\
[core]
idle-time=0
[shell]
panel-position=none
locking=false
[input-method]
path=
"""


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def _raise_exit(signum, _frame):
    raise SystemExit(128 + signum)


for _sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_sig, _raise_exit)


class WaylandSession:
    def __init__(self, nested_in=None, size=(1280, 1024)):
        """nested_in: an open XSession to run weston in, giving it a keyboard and a pointer;
        by default weston runs headless."""
        self.x = nested_in
        self.size = size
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

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="infusotto-wayland-")
        for d in ("home", "config", "cache", "runtime"):
            os.mkdir(os.path.join(self.tmp, d))
            os.chmod(os.path.join(self.tmp, d), 0o700)  # whatever the umask: libwayland wants 0700
        self.runtime = os.path.join(self.tmp, "runtime")
        ini = os.path.join(self.tmp, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        self._session_bus()
        width, height = self.size
        if self.x is None:
            backend, env = ["--backend=headless-backend.so", "--use-pixman"], self.env()
        else:  # a window on the X server, which weston reads the keyboard and the pointer from
            backend, env = ["--backend=x11-backend.so", "--use-pixman"], self.env(
                DISPLAY=self.x.display, XAUTHORITY=self.x.xauthority)
        self.spawn(["weston", *backend, f"--width={width}", f"--height={height}", f"--socket={SOCKET}",
                    f"--config={ini}"], name="weston", env=env)
        self._wait_for_compositor(15)

    def _session_bus(self):
        proc = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], name="dbus",
                          stdout=subprocess.PIPE)
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        if not sel.select(15):
            raise AssertionError("the session bus did not start:\n" + self.output("dbus"))
        self.bus_address = proc.stdout.readline().decode().strip()
        if not self.bus_address:
            raise AssertionError("the session bus gave no address:\n" + self.output("dbus"))

    def _wait_for_compositor(self, timeout):
        path = os.path.join(self.runtime, SOCKET)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self._procs[-1][1].poll() is not None:
                break
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                try:
                    s.connect(path)
                    return
                except OSError:
                    pass
            time.sleep(0.05)
        raise AssertionError("weston did not start:\n" + self.output("weston"))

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

    def env(self, **extra):
        """A Wayland client's environment: no X display, the session's folders and bus."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SESSION_MANAGER",
                            "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM")}
        env.update(HOME=os.path.join(self.tmp, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                   XDG_RUNTIME_DIR=self.runtime,
                   WAYLAND_DISPLAY=SOCKET,
                   QT_QPA_PLATFORM="wayland")
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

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
