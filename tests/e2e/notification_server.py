#!/usr/bin/python3
"""A notification service of the tests' own (org.freedesktop.Notifications) on the bus that
DBUS_SESSION_BUS_ADDRESS names. It prints one JSON line when it owns the name and one for
every call it receives, with the call's arguments as they came; SIGUSR1 makes it invoke the
default action of the latest notification, as a click on its banner does.

    notification_server.py [--capabilities a,b,c] [--hang | --notify-reply-ms N] [--activation-token T]

--hang: it takes every call and never answers, as a service that has stopped responding.
--notify-reply-ms: it answers Notify that long after the call, as a busy desktop may.
--activation-token: sent in ActivationToken just before the default action is invoked.
"""

import argparse
import hashlib
import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def emit(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


def plain(value):
    """D-Bus values as JSON: bytes as their length and digest, structs as lists."""
    if isinstance(value, (bytes, dbus.ByteArray)):
        data = bytes(value)
        return {"bytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}
    if isinstance(value, dbus.Array) and value.signature == "y":
        return plain(bytes(int(b) for b in value))
    if isinstance(value, (dbus.Struct, dbus.Array, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.String):
        return str(value)
    return value


class Service(dbus.service.Object):
    def __init__(self, bus, capabilities, hang, notify_reply_ms):
        super().__init__(bus, PATH)
        self.capabilities = capabilities
        self.hang = hang
        self.notify_reply_ms = notify_reply_ms
        self.next_id = 1
        self.latest = 0

    def _record(self, method, sender, **args):
        emit(ev="call", method=method, sender=str(sender), args=args)

    @dbus.service.method(NAME, in_signature="", out_signature="as", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def GetCapabilities(self, sender=None, reply=None, error=None):
        self._record("GetCapabilities", sender)
        if not self.hang:
            reply(self.capabilities)

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"), byte_arrays=True)
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
               sender=None, reply=None, error=None):
        image = hints.get("image-data")
        self._record("Notify", sender, app_name=str(app_name), replaces_id=int(replaces_id), app_icon=str(app_icon),
                     summary=str(summary), body=str(body), actions=[str(a) for a in actions],
                     hints={str(k): plain(v) for k, v in hints.items()},
                     image_data_fits=bool(image) and len(bytes(image[6])) == int(image[2]) * int(image[1]),
                     expire_timeout=int(expire_timeout))
        if self.hang:
            return
        self.latest = int(replaces_id) or self.next_id
        self.next_id += 1
        answer = dbus.UInt32(self.latest)
        if self.notify_reply_ms:
            GLib.timeout_add(self.notify_reply_ms, lambda: reply(answer) or emit(ev="answered", id=int(answer)))
        else:
            reply(answer)

    @dbus.service.method(NAME, in_signature="u", out_signature="", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def CloseNotification(self, notification_id, sender=None, reply=None, error=None):
        self._record("CloseNotification", sender, id=int(notification_id))
        if self.hang:
            return
        reply()
        self.NotificationClosed(notification_id, dbus.UInt32(3))  # closed by CloseNotification

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("infusotto-tests", "infusotto", "1", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActivationToken(self, notification_id, token):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--capabilities", default="actions,body,icon-static,sound")
    parser.add_argument("--hang", action="store_true")
    parser.add_argument("--notify-reply-ms", type=int, default=0)
    parser.add_argument("--activation-token", default="")
    args = parser.parse_args(argv[1:])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Service(bus, [c for c in args.capabilities.split(",") if c], args.hang, args.notify_reply_ms)
    service.name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # owned while it is held
    loop = GLib.MainLoop()

    def invoke():
        if args.activation_token:  # a startup id, as the service's own launches carry
            service.ActivationToken(dbus.UInt32(service.latest), args.activation_token)
        service.ActionInvoked(dbus.UInt32(service.latest), "default")
        emit(ev="invoked", id=service.latest, action="default")
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, invoke)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or GLib.SOURCE_REMOVE)
    emit(ev="ready", capabilities=service.capabilities)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
