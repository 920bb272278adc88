"""A private Wayland desktop for end-to-end runs: weston on its headless backend (no input
device), or weston or mutter nested in a private X server, whose keyboard and pointer the
compositor takes as its seat; a private runtime folder (mode 0700) and a private session
bus, which the accessibility bus (at-spi) is started on when first asked for.

Everything started here is stopped when the session closes, on an exception, on SIGTERM or
SIGHUP, and (through PR_SET_PDEATHSIG) when the script is killed outright, as a CTest
timeout does (see xsession.PrivateSession).
"""

import os
import socket
import tempfile
import time

from xsession import PrivateSession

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


class WaylandSession(PrivateSession):
    def __init__(self, nested_in=None, size=(1280, 1024), compositor="weston"):
        """nested_in: an open XSession to run the compositor in, giving it a keyboard and a
        pointer; by default weston runs headless. compositor: weston, or mutter (nested only)."""
        super().__init__()
        self.x = nested_in
        self.size = size
        self.compositor = compositor

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="infusotto-wayland-")
        for d in ("home", "config", "cache", "runtime"):
            os.mkdir(os.path.join(self.tmp, d))
            os.chmod(os.path.join(self.tmp, d), 0o700)  # whatever the umask: libwayland wants 0700
        self.runtime = os.path.join(self.tmp, "runtime")
        ini = os.path.join(self.tmp, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        self.session_bus()
        width, height = self.size
        if self.compositor == "mutter":  # as GNOME's shell runs it, without Xwayland
            assert self.x is not None, "mutter runs nested in an X server here"
            self.spawn(["mutter", "--wayland", "--nested", "--no-x11", f"--wayland-display={SOCKET}"],
                       name="mutter", env=self.env(DISPLAY=self.x.display, XAUTHORITY=self.x.xauthority,
                                                   MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{width}x{height}"))
            self._wait_for_compositor(15)
            return
        if self.x is None:
            backend, env = ["--backend=headless-backend.so", "--use-pixman"], self.env()
        else:  # a window on the X server, which weston reads the keyboard and the pointer from
            backend, env = ["--backend=x11-backend.so", "--use-pixman"], self.env(
                DISPLAY=self.x.display, XAUTHORITY=self.x.xauthority)
        self.spawn(["weston", *backend, f"--width={width}", f"--height={height}", f"--socket={SOCKET}",
                    f"--config={ini}"], name="weston", env=env)
        self._wait_for_compositor(15)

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
        raise AssertionError(f"{self.compositor} did not start:\n" + self.output(self.compositor))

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
