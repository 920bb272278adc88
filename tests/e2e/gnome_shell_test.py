#!/usr/bin/python3
"""The ready moment under GNOME's own shell: gnome-shell headless on Wayland, the program on
the Xwayland it starts, with private session and system buses, HOME and settings (keyfile).
A user extension opens the shell's Eval (unsafe mode), through which the test records every
notice the message tray is given and every banner it shows. Over a whole brew, shortened,
with another application in use, the tray must hold the program's notice and no "is ready"
notice of the shell's own, and the program's banner must be the one shown; the notice
clicked with the pointer, as the banner or as its entry in the message list, must leave the
ready window with mutter's focus and on top.

    gnome_shell_test.py PROGRAM XMAPWATCH WINDOWS_JSON CASE
    gnome_shell_test.py --list

With INFUSOTTO_SHOTS set to a folder, the banner and the message list are saved there as
PNG screenshots.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import types

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import WAIT, Run, app_map, whole_runs  # noqa: E402
from notification_test import READY, program_env  # noqa: E402
from xsession import XSession, write_bus_config  # noqa: E402

STAGE_MS = 3000
EXTENSION = "unsafe@infusotto.test"
# Eval and the Screenshot API for the test's calls; nothing else of the shell is changed.
EXTENSION_JS = "function init() {}\nfunction enable() { global.context.unsafe_mode = true; }\nfunction disable() {}\n"
SETTINGS = f"""[org/gnome/shell]
enabled-extensions=['{EXTENSION}']
disable-user-extensions=false
welcome-dialog-last-shown-version='999'
"""
# The shell's notification service is a helper the session bus starts when the shell asks.
NOTIFICATIONS_SERVICE = "/usr/share/dbus-1/services/org.gnome.Shell.Notifications.service"

# Every notice pushed to a source of the message tray and every banner shown, in order.
RECORDER = """(() => {
    const MessageTray = imports.ui.messageTray;
    const seen = global._infusottoSeen = {posted: [], banners: []};
    const push = MessageTray.Source.prototype.pushNotification;
    MessageTray.Source.prototype.pushNotification = function (notification, ...rest) {
        seen.posted.push({source: this.title, title: notification.title, body: notification.bannerBodyText});
        return push.call(this, notification, ...rest);
    };
    const tray = Main.messageTray;
    const show = tray._showNotification;
    tray._showNotification = function (...args) {
        const result = show.apply(this, args);
        if (this._notification)
            seen.banners.push({source: this._notification.source.title, title: this._notification.title});
        return result;
    };
    // The shell's own notices of its start ("privileged user", "Screen Lock disabled").
    tray.getSources().forEach(s => s.destroy());
    return true;
})()"""
TRAY = """Main.messageTray.getSources().map(s => ({source: s.title,
    notifications: s.notifications.map(n => ({title: n.title, body: n.bannerBodyText}))}))"""
BANNER = "Main.messageTray._notification ? Main.messageTray._notification.title : null"
BTN_LEFT = 0x110  # the evdev code RemoteDesktop takes
# The middle of an actor on the stage, once it is shown there.
CENTRE = """(actor => actor && actor.mapped ? (([x, y], [w, h]) => [Math.round(x + w / 2), Math.round(y + h / 2)])(
    actor.get_transformed_position(), actor.get_transformed_size()) : null)"""
CLOCK = f"{CENTRE}(Main.panel.statusArea.dateMenu)"
# The program's entry in the message list (the clock's menu).
ENTRY = f"""{CENTRE}(Main.panel.statusArea.dateMenu._messageList._notificationSection._messages.find(
    m => m.notification && m.notification.title === {json.dumps(READY)}))"""
IN_VIEW = f"{CENTRE}(Main.messageTray._banner)"
LIST_OPEN = "Main.panel.statusArea.dateMenu.menu.isOpen"
IS_READY = re.compile(r"\bis ready\b")  # the shell's “%s” is ready, for a window asking for attention


class GnomeShellSession(XSession):
    """gnome-shell --wayland --headless and the Xwayland it starts; self.display is that
    Xwayland's, self.eval(js) the shell's Eval."""

    def __init__(self, watcher):
        super().__init__(watcher)
        self.wayland_display = None
        self.system_bus = None
        self._bus_connection = None

    def _bus(self, kind, services=""):
        folder = os.path.join(self.tmp, f"{kind}-bus")
        os.mkdir(folder)
        config = write_bus_config(folder, services, kind)
        proc = self.spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                          name=f"{kind}-bus", stdout=subprocess.PIPE, env=os.environ.copy())
        address = proc.stdout.readline().decode().strip()
        assert address, f"the {kind} bus gave no address:\n" + self.output(f"{kind}-bus")
        return address

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="infusotto-gnome-")
        for d in ("home", "config", "cache", "runtime", "data", "services"):
            os.mkdir(os.path.join(self.tmp, d), 0o700)
        shutil.copy(NOTIFICATIONS_SERVICE, os.path.join(self.tmp, "services"))
        self.bus_address = self._bus("session", f"<servicedir>{self.tmp}/services</servicedir>")
        self.system_bus = self._bus("system")
        extension = os.path.join(self.tmp, "data", "gnome-shell", "extensions", EXTENSION)
        os.makedirs(extension)
        with open(os.path.join(extension, "metadata.json"), "w") as f:
            json.dump({"uuid": EXTENSION, "name": "Unsafe mode for tests", "description": "Eval for the tests",
                       "shell-version": ["43"]}, f)
        with open(os.path.join(extension, "extension.js"), "w") as f:
            f.write(EXTENSION_JS)
        settings = os.path.join(self.tmp, "config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write(SETTINGS)
        self.wayland_display = f"infusotto-{os.getpid()}"
        self.spawn(["gnome-shell", "--wayland", "--headless", "--virtual-monitor", "1280x1024",
                    f"--wayland-display={self.wayland_display}", "--sm-disable"], name="gnome-shell",
                   env=self.shell_env())
        # mutter names the Xwayland display it took, the first free one.
        self.wait_until(lambda: re.search(r"Using public X11 display (:\d+)", self.output("gnome-shell")), 30,
                        "gnome-shell to start Xwayland")
        self.display = re.search(r"Using public X11 display (:\d+)", self.output("gnome-shell")).group(1)
        runtime = os.path.join(self.tmp, "runtime")
        self.wait_until(lambda: any(n.startswith(".mutter-Xwaylandauth") for n in os.listdir(runtime)), 30,
                        "Xwayland's authority file")
        self.xauthority = os.path.join(runtime, next(n for n in os.listdir(runtime)
                                                     if n.startswith(".mutter-Xwaylandauth")))
        self.wait_until(lambda: self.try_eval("global.context.unsafe_mode") is True, 30,
                        "the shell's Eval (the test's extension)")

    def shell_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "DISPLAY"))}
        env.update(HOME=os.path.join(self.tmp, "home"), XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   XDG_CACHE_HOME=os.path.join(self.tmp, "cache"), XDG_DATA_HOME=os.path.join(self.tmp, "data"),
                   XDG_RUNTIME_DIR=os.path.join(self.tmp, "runtime"), DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   DBUS_SYSTEM_BUS_ADDRESS=self.system_bus, GSETTINGS_BACKEND="keyfile",
                   XDG_SESSION_TYPE="wayland")
        return env

    def env(self, **extra):
        env = super().env(**extra)
        if self.wayland_display:
            env.update(WAYLAND_DISPLAY=self.wayland_display, XDG_SESSION_TYPE="wayland",
                       XDG_DATA_HOME=os.path.join(self.tmp, "data"))
        env.update(extra)
        return env

    def bus(self):
        """The test's own connection to the session bus (python3-dbus)."""
        if self._bus_connection is None:
            import dbus  # noqa: E402
            self._bus_connection = dbus.bus.BusConnection(self.bus_address)
        return self._bus_connection

    def try_eval(self, js):
        """What the expression gives, as JSON would carry it; None where Eval refuses."""
        import dbus  # noqa: E402
        try:
            shell = self.bus().get_object("org.gnome.Shell", "/org/gnome/Shell")
            ok, result = shell.Eval(js, dbus_interface="org.gnome.Shell", timeout=15)
        except dbus.exceptions.DBusException:
            return None
        return json.loads(str(result)) if ok and str(result) else None

    def eval(self, js):
        import dbus  # noqa: E402
        shell = self.bus().get_object("org.gnome.Shell", "/org/gnome/Shell")
        ok, result = shell.Eval(js, dbus_interface="org.gnome.Shell", timeout=15)
        assert ok, f"Eval failed: {result}"
        return json.loads(str(result)) if str(result) else None

    def screenshot(self, path):
        shot = self.bus().get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        ok, _ = shot.Screenshot(False, False, path, dbus_interface="org.gnome.Shell.Screenshot", timeout=15)
        assert ok, f"the screenshot to {path} failed"

    def close(self):
        if self._bus_connection is not None:
            self._bus_connection.close()
            self._bus_connection = None
        super().close()

    def focus_title(self):
        return self.eval("global.display.focus_window ? global.display.focus_window.get_title() : null")

    def activate(self, title):
        js = f"""(() => {{ const w = global.display.list_all_windows().find(w => w.get_title() === {json.dumps(title)});
                 if (!w) return false; w.activate(global.get_current_time()); return true; }})()"""
        assert self.eval(js), f"no window {title!r} to activate"


class Keyboard:
    """Keys to whatever has mutter's focus, and the pointer's moves and clicks, through a
    RemoteDesktop session of the test's."""

    def __init__(self, session):
        import dbus  # noqa: E402
        self.bus = session.bus()
        desktop = self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        self.session = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                      "org.gnome.Mutter.RemoteDesktop.Session")
        self.session.Start()
        # The session's virtual keyboard is made at its first key, which it drops.
        self.press(0xFFE1)  # Shift
        time.sleep(0.5)

    def press(self, keysym):
        self.session.NotifyKeyboardKeysym(keysym, True)
        self.session.NotifyKeyboardKeysym(keysym, False)

    def click(self, s, at):
        """A left click at the stage's point (x, y); the session has no stream for absolute
        moves, so the pointer is moved there by relative steps."""
        for _ in range(5):
            x, y = s.eval("global.get_pointer().slice(0, 2)")
            if (x, y) == tuple(at):
                break
            self.session.NotifyPointerMotionRelative(float(at[0] - x), float(at[1] - y))
            time.sleep(0.2)
        assert s.eval("global.get_pointer().slice(0, 2)") == list(at), f"the pointer did not reach {at}"
        self.session.NotifyPointerButton(BTN_LEFT, True)
        self.session.NotifyPointerButton(BTN_LEFT, False)

    def close(self):
        self.session.Stop()


def shell_desktop(s):
    """The desktop as after a login (the shell starts in the overview, which holds the
    keyboard), with the tray's notices and banners recorded from here on."""
    s.wait_until(lambda: s.eval("Main.layoutManager._startingUp") is False, WAIT, "the shell's start")
    s.eval("Main.overview.hide()")
    s.wait_until(lambda: s.eval("Main.overview.visible") is False, WAIT, "the overview to close")
    s.eval(RECORDER)


def brew_away(s, keys, program, watch):
    """A tea pressed with the keyboard, then another application, covering the screen, used
    until the ready window opens and the program's notice is the banner. Returns the run,
    the ready window's map event, the other application and the keys typed in it."""
    env, _ = program_env(s, {"BENCH_STAGE_MS": str(STAGE_MS)})
    run = Run(s, watch, program, types.SimpleNamespace(env=env))
    try:
        s.wait_until(lambda: s.focus_title() == run.form1["name"], WAIT, "the selection window's focus")
    except AssertionError as err:
        windows = s.eval("global.display.list_all_windows().map(w => [w.get_title(), w.has_focus()])")
        raise AssertionError(f"{err}: focus on {s.focus_title()!r}, windows {windows}") from None
    mark = watch.drain()
    keys.press(0x20)  # Space on the focused first tea button
    watch.wait_for(app_map("Form2"), WAIT, mark, "the first stage window")
    other = s.other_program(box=(0, 0, 1280, 1024))
    s.activate("Altro programma")
    s.wait_until(lambda: s.focus_title() == "Altro programma", WAIT, "the other application to have the focus")
    form6 = None
    typed = 0
    deadline = time.monotonic() + 4 * STAGE_MS / 1000 + WAIT
    while form6 is None:
        assert time.monotonic() < deadline, "no ready window"
        keys.press(ord("a"))  # the person types in the other application
        typed += 1
        watch.pump(0.25)
        form6 = next((e for e in watch.events if app_map("Form6")(e)), None)
    s.wait_until(lambda: s.eval(BANNER) == READY, WAIT, "the program's notice as the banner")
    return run, form6, other, typed


def diagnosed(s, watch):
    """The watcher's, the program's and the shell's output on stderr where a case fails."""
    print("--- watcher ---\n" + watch.log(), file=sys.stderr)
    print("--- program ---\n" + s.output("infusotto"), file=sys.stderr)
    print("--- shell ---\n" + s.output("gnome-shell")[-6000:], file=sys.stderr)


def case_whole_brew(program, watcher):
    """Pressed with the keyboard, then another application used over the whole brew."""
    shots = os.environ.get("INFUSOTTO_SHOTS")
    with GnomeShellSession(watcher) as s:
        keys = Keyboard(s)
        shell_desktop(s)
        watch = s.watch()
        try:
            run, form6, other, typed = brew_away(s, keys, program, watch)
            if shots:
                time.sleep(1.0)  # the banner's slide in
                s.screenshot(os.path.join(shots, "gnome-shell-banner.png"))
            watch.pump(2.0)  # anything the shell would post of its own follows within this
            ours = [e["win"] for e in watch.events if app_map()(e)]
            asking = [w for w in ours if s.asks_for_attention(w) or s.off_the_taskbar(w)]
            assert not asking, f"windows asking for attention or off the taskbar: {asking}"
            assert s.above(form6["win"], other.win), f"the ready window under the other application: {s.stacking()}"
            assert s.focus_title() == "Altro programma", f"the focus went to {s.focus_title()!r}"
            other.pump(0.5)
            got = sum(1 for e in other.events if e["ev"] == "key" and e["keysym"] == ord("a"))
            assert got == typed, f"{typed} keys typed in the other application, {got} reached it"

            seen = s.eval("global._infusottoSeen")
            tray = s.eval(TRAY)
            false_alarms = [p for p in seen["posted"] if IS_READY.search(f"{p['title']} {p['body']}")]
            assert not false_alarms, f"the shell's own notices: {false_alarms}\ntray: {tray}"
            ours = [n for source in tray for n in source["notifications"] if n["title"] == READY]
            assert len(ours) == 1, f"the tray holds {len(ours)} of the program's notices: {tray}"
            others = [n for source in tray for n in source["notifications"] if n["title"] != READY]
            assert not others, f"other notices in the tray: {others}"
            assert [b["title"] for b in seen["banners"]] == [READY], f"banners shown: {seen['banners']}"
            if shots:
                s.eval("Main.messageTray._hideNotification(false)")  # the banner goes into the list
                s.eval("Main.panel.statusArea.dateMenu.menu.open(false)")
                time.sleep(1.0)
                s.screenshot(os.path.join(shots, "gnome-shell-message-list.png"))
                s.eval("Main.panel.statusArea.dateMenu.menu.close(false)")
            print(json.dumps({"posted": seen["posted"], "banners": seen["banners"], "tray": tray},
                             ensure_ascii=False))
        except AssertionError:
            diagnosed(s, watch)
            raise
        finally:
            keys.close()


def shown_on_click(where):
    """The program's notice clicked, as the banner or as its entry in the message list
    (then the list closed with Escape): the ready window has mutter's focus and the top,
    and keeps them."""
    return lambda program, watcher: case_shown_on_click(program, watcher, where)


def case_shown_on_click(program, watcher, where):
    shots = os.environ.get("INFUSOTTO_SHOTS")
    with GnomeShellSession(watcher) as s:
        keys = Keyboard(s)
        shell_desktop(s)
        watch = s.watch()
        try:
            _, form6, other, _ = brew_away(s, keys, program, watch)
            ready = form6["name"]
            if where == "banner":
                time.sleep(1.0)  # the banner's slide in
                target = IN_VIEW
            else:
                keys.click(s, s.eval(CLOCK))
                s.wait_until(lambda: s.eval(LIST_OPEN) is True and s.eval(ENTRY), WAIT,
                             "the message list with the program's entry")
                time.sleep(0.5)  # the menu's slide in
                target = ENTRY
            if shots:
                s.screenshot(os.path.join(shots, f"gnome-shell-{where}-before-click.png"))
            keys.click(s, s.eval(target))
            s.wait_until(lambda: s.eval(TRAY) == [], WAIT, "the clicked notice to leave the tray")
            if where != "banner":
                watch.pump(1.0)
                if s.eval(LIST_OPEN):  # the shell leaves it open after a notice's default action
                    keys.press(0xFF1B)  # Escape
                s.wait_until(lambda: s.eval(LIST_OPEN) is False, WAIT, "the message list to close")
            watch.pump(2.0)  # the banner or the list gone, and what the shell does after
            if shots:
                s.screenshot(os.path.join(shots, f"gnome-shell-{where}-after-click.png"))
            assert s.focus_title() == ready, f"the focus is on {s.focus_title()!r}"
            assert s.above(form6["win"], other.win), f"the ready window under the other application: {s.stacking()}"
        except AssertionError:
            diagnosed(s, watch)
            raise
        finally:
            keys.close()


CASES = {
    "gnome_shell_whole_brew": case_whole_brew,
    "gnome_shell_notice_banner_clicked": shown_on_click("banner"),
    "gnome_shell_notice_in_the_message_list": shown_on_click("message-list"),
}


def main(argv):
    return whole_runs(argv, CASES)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
