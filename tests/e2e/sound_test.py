#!/usr/bin/python3
"""The ready window heard: a PulseAudio server with a null sink runs on the session's own
runtime folder and HOME, as on a desktop, and `pactl subscribe` shows each sound a client
begins to play (a new sink input). The program's stages are shortened and its libcanberra
play calls recorded, as in notification_test.py. After every run, the session's HOME,
config, cache and runtime folders hold nothing the program made.

    sound_test.py PROGRAM XMAPWATCH WINDOWS_JSON CASE
    sound_test.py --list
"""

import os
import re
import subprocess
import sys
import time
import types

sys.dont_write_bytecode = True  # nothing of ours left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import WAIT, Run, app_map, tea_button, whole_runs, xsettings_manager  # noqa: E402
from notification_test import (SOUND, STAGE_MS, Service, away_at_the_ready_moment, fine,  # noqa: E402
                               program_env, sounds)
from xsession import XSession  # noqa: E402

HEARD_WITHIN = 1.0  # seconds from the ready window's map to the sound's first samples
SILENT_FOR = 2.0    # how long a case that plays nothing is listened to
# A null sink and the native protocol's socket in the runtime folder, nothing else.
SERVER_SCRIPT = "load-module module-null-sink sink_name=null\nload-module module-native-protocol-unix\n"
LISTED = ("home", "config", "cache", "runtime")  # the session's folders of the user's own
# What ALSA, libpulse or libcanberra would print on stderr.
SOUND_NOISE = re.compile(r"ALSA lib|pulse|canberra|cookie", re.IGNORECASE)


def files(session):
    """Every path under the session's own folders, as relative paths."""
    found = set()
    for name in LISTED:
        top = os.path.join(session.tmp, name)
        for root, dirs, names in os.walk(top):
            found.update(os.path.relpath(os.path.join(root, n), session.tmp) for n in dirs + names)
    return found


class SoundServer:
    """PulseAudio as a desktop runs it, for the session's HOME and runtime folder; the sink
    inputs created since the start are in new_inputs()."""

    def __init__(self, session, own_home=False):
        """own_home: the server keeps its cookie in a home of its own, as a server that
        needs none (PipeWire's) leaves the user's without one."""
        script = os.path.join(session.tmp, "null.pa")
        with open(script, "w") as f:
            f.write(SERVER_SCRIPT)
        self.session = session
        env = session.env()
        if own_home:
            env.update(HOME=os.path.join(session.tmp, "server"), XDG_CONFIG_HOME=os.path.join(session.tmp, "server"))
            os.mkdir(env["HOME"], 0o700)
        session.spawn(["pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                       "--use-pid-file=no", "--log-target=stderr"], name="pulseaudio", env=env)
        socket = os.path.join(session.tmp, "runtime", "pulse", "native")
        session.wait_until(lambda: os.path.exists(socket), WAIT, "the sound server's socket")
        session.spawn(["pactl", "subscribe"], name="pactl")
        # pactl is listening once it answers; a sink input before that would be missed.
        session.wait_until(lambda: subprocess.run(["pactl", "info"], env=session.env(), capture_output=True)
                           .returncode == 0, WAIT, "the sound server to answer")
        time.sleep(0.3)

    def new_inputs(self):
        return re.findall(r"Event 'new' on sink-input #(\d+)", self.session.output("pactl"))


def heard_once(run, server, form6, log):
    deadline = form6["t"] + HEARD_WITHIN
    while not server.new_inputs() and time.monotonic() < deadline:
        time.sleep(0.02)
    assert server.new_inputs(), f"no sound began within {HEARD_WITHIN} s of the ready window"
    print(f"heard {1000 * (time.monotonic() - form6['t']):.0f} ms after the ready window's map (polled every 20 ms)")
    run.w.pump(1.0)  # a second one would follow at once
    assert len(server.new_inputs()) == 1, f"sink inputs: {server.new_inputs()}; played: {sounds(log)}"
    played = sounds(log)
    assert len(played) == 1 and played[0]["props"].get("event.id") == SOUND, f"sounds played: {played}"


def silent(run, server, log):
    run.w.pump(SILENT_FOR)
    assert not server.new_inputs(), f"sink inputs: {server.new_inputs()}; played: {sounds(log)}"


def ready_in_front(run):
    """The brew with the program left active; the ready window, active and painted."""
    s = run.s
    release = run.click(run.form1, tea_button("black"))
    form6 = run.w.wait_for(app_map("Form6"), 4 * STAGE_MS / 1000 + WAIT, release["i"], "the ready window")
    s.wait_until(lambda: s.active_window() == form6["win"], WAIT, "the ready window to be active")
    return form6


def no_attention(run):
    windows = [e["win"] for e in run.w.events if app_map()(e)]
    asking = [w for w in windows if run.s.asks_for_attention(w) or run.s.off_the_taskbar(w)]
    assert not asking, f"windows asking for attention or off the taskbar: {asking}"


def case_active(run, server, _service, log):
    """Left active, the program plays the sound itself: there is no notice to carry it."""
    form6 = ready_in_front(run)
    heard_once(run, server, form6, log)
    fine(run, form6)


def case_away_service_without_sound(run, server, service, log):
    """Another program in use, a service that plays no sound: the program plays it."""
    form6, _ = away_at_the_ready_moment(run, service)
    service.wait_call("Notify")
    heard_once(run, server, form6, log)
    no_attention(run)
    fine(run, form6)


case_away_service_without_sound.capabilities = "actions,body,icon-static"


def case_away_service_with_sound(run, server, service, log):
    """A service that plays the notice's sound-name: the program plays none of its own."""
    form6, _ = away_at_the_ready_moment(run, service)
    notify = service.wait_call("Notify")
    assert notify["args"]["hints"].get("sound-name") == SOUND, f"the notice: {notify}"
    silent(run, server, log)
    assert not sounds(log), f"sounds played: {sounds(log)}"
    no_attention(run)
    fine(run, form6)


def case_switched_off(run, server, _service, log):
    """The desktop's event sounds off (XSETTINGS Net/EnableEventSounds 0): silent."""
    xsettings_manager(run.s, {"Net/EnableEventSounds": 0})
    form6 = ready_in_front(run)
    silent(run, server, log)
    assert not sounds(log), f"sounds played with event sounds off: {sounds(log)}"
    fine(run, form6)


def case_no_server(run, server, _service, log):
    """No sound server: silent, no server started, nothing written, nothing printed."""
    assert server is None
    form6 = ready_in_front(run)
    run.s.wait_until(lambda: sounds(log), WAIT, "the sound asked for")
    fine(run, form6)
    assert not started_servers(run.s), f"a sound server was started: {started_servers(run.s)}"


def started_servers(session):
    """The PulseAudio servers running for this session's runtime folder."""
    found = []
    for pid in subprocess.run(["pgrep", "-x", "pulseaudio"], capture_output=True, text=True).stdout.split():
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if session.tmp.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass  # gone meanwhile
    return found


CASES = {
    "sound_while_active": (case_active, {}),
    "sound_while_active_no_bus": (case_active, {"bus": False}),
    "sound_while_active_no_service": (case_active, {"service": False}),
    "sound_away_service_without_sound": (case_away_service_without_sound, {}),
    "sound_away_service_with_sound": (case_away_service_with_sound, {}),
    "sound_switched_off": (case_switched_off, {}),
    "sound_while_active_no_cookie": (case_active, {"server_home": True}),
    "sound_no_server": (case_no_server, {"server": False}),
    # libcanberra's ALSA backend, as where its PulseAudio one is not installed, on a machine
    # with no sound card.
    "sound_no_server_alsa": (case_no_server, {"server": False, "env": {"CANBERRA_DRIVER": "alsa"}}),
}


def run_case(entry, program, watcher):
    case, options = entry
    with XSession(watcher) as session:
        service = None
        if options.get("bus", True):
            session.session_bus(services=False)
            if options.get("service", True):
                capabilities = getattr(case, "capabilities", "actions,body,icon-static,sound")
                service = Service(session, "--capabilities", capabilities)
        server = SoundServer(session, options.get("server_home", False)) if options.get("server", True) else None
        before = files(session)
        env, log = program_env(session, options.get("env"))
        watch = session.watch()
        try:
            run = Run(session, watch, program, types.SimpleNamespace(env=env))
            case(run, server, service, log)
            made = sorted(files(session) - before)
            assert not made, f"made in the user's folders: {made}"
            stderr = [line for line in session.output("infusotto").splitlines() if SOUND_NOISE.search(line)]
            assert not stderr, "the sound libraries printed:\n" + "\n".join(stderr)
        except AssertionError:
            print("--- watcher ---\n" + watch.log(), file=sys.stderr)
            print("--- program ---\n" + session.output("infusotto"), file=sys.stderr)
            print("--- pactl ---\n" + session.output("pactl"), file=sys.stderr)
            print("--- pulseaudio ---\n" + session.output("pulseaudio"), file=sys.stderr)
            raise


def main(argv):
    return whole_runs(argv, CASES, run_case)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
