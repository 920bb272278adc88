#!/usr/bin/python3
"""Runs a test program on a private session bus that carries a stand-in for the desktop's
settings portal, and removes both afterwards:

    portal_standin.py PROGRAM [ARGS...]

The stand-in answers org.freedesktop.portal.Settings at /org/freedesktop/portal/desktop
as xdg-desktop-portal does (Read gives the value in a second variant), starting with
color-scheme 1 (prefer-dark); its cursor-blink-timeout is 1 s, and event-sounds is off.
The test drives it over the bus, at the same path:
it.infusotto.test.PortalStandIn.SetColorScheme(u) changes the setting and sends
SettingChanged; SetDelay(u) holds later Read answers for that many ms; Vanish() gives up
the portal's name. The bus has no service to start: a name nobody owns stays unowned.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import write_bus_config  # noqa: E402

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "it.infusotto.test.PortalStandIn"


def serve(address):
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)

    class StandIn(dbus.service.Object):
        def __init__(self):
            self.name = dbus.service.BusName(PORTAL, bus)
            super().__init__(bus, PATH)
            self.scheme = 1
            self.delay_ms = 0

        def value(self, namespace, key):
            if (namespace, key) == ("org.freedesktop.appearance", "color-scheme"):
                return dbus.UInt32(self.scheme)
            if (namespace, key) == ("org.gnome.desktop.interface", "cursor-blink-timeout"):
                return dbus.Int32(1)
            if (namespace, key) == ("org.gnome.desktop.sound", "event-sounds"):
                return dbus.Boolean(False)
            raise dbus.exceptions.DBusException("Requested setting not found",
                                                name="org.freedesktop.portal.Error.NotFound")

        @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", async_callbacks=("done", "failed"))
        def Read(self, namespace, key, done, failed):
            try:
                value = self.value(namespace, key)
            except dbus.exceptions.DBusException as e:
                failed(e)
                return

            def answer():
                done(type(value)(value, variant_level=2))  # a variant in the variant
                return False
            if self.delay_ms:
                GLib.timeout_add(self.delay_ms, answer)
            else:
                answer()

        @dbus.service.signal(SETTINGS, signature="ssv")
        def SettingChanged(self, namespace, key, value):
            pass

        @dbus.service.method(CONTROL, in_signature="u")
        def SetColorScheme(self, scheme):
            self.scheme = int(scheme)
            self.SettingChanged("org.freedesktop.appearance", "color-scheme", dbus.UInt32(self.scheme))

        @dbus.service.method(CONTROL, in_signature="ss")
        def SendOther(self, namespace, key):
            self.SettingChanged(namespace, key, dbus.UInt32(1))

        @dbus.service.method(CONTROL, in_signature="u")
        def SetDelay(self, ms):
            self.delay_ms = int(ms)

        @dbus.service.method(CONTROL)
        def Vanish(self):
            bus.release_name(PORTAL)

    StandIn()
    print("ready", flush=True)
    GLib.MainLoop().run()


def main(argv):
    if argv[1:2] == ["--serve"]:
        serve(argv[2])
        return 0
    tmp = tempfile.mkdtemp(prefix="infusotto-portal-")
    procs = []
    try:
        config = write_bus_config(tmp)
        bus = subprocess.Popen(["dbus-daemon", "--nofork", f"--config-file={config}", "--print-address=1"],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)  # it says it cannot raise its fd limit
        procs.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            print("the private bus did not start", file=sys.stderr)
            return 1
        portal = subprocess.Popen(["/usr/bin/python3", os.path.abspath(argv[0]), "--serve", address], stdout=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL)
        procs.append(portal)
        if portal.stdout.readline().strip() != b"ready":
            print("the stand-in portal did not start", file=sys.stderr)
            return 1
        home = os.path.join(tmp, "home")
        os.mkdir(home, 0o700)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, HOME=home)
        return subprocess.run(argv[1:], env=env, stdin=subprocess.DEVNULL).returncode
    finally:
        for proc in reversed(procs):
            proc.terminate()
            proc.wait(5)
            proc.stdout.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.exit(main(sys.argv))
