#!/usr/bin/python3
"""A client on the bus that DBUS_SESSION_BUS_ADDRESS names, which is neither the
notification service nor the settings portal, and sends their signals all the same: for
each id in 0..LAST, ActionInvoked(id, "default") and NotificationClosed(id, 2), then the
portal's SettingChanged for color-scheme. Prints "sent" and ends.

    spoof_bus.py LAST
"""

import sys

import dbus


def main(argv):
    last = int(argv[1])
    bus = dbus.SessionBus()
    path, interface = "/org/freedesktop/Notifications", "org.freedesktop.Notifications"
    for member, extra in (("ActionInvoked", dbus.String("default")), ("NotificationClosed", dbus.UInt32(2))):
        for notice in range(last + 1):
            message = dbus.lowlevel.SignalMessage(path, interface, member)
            message.append(dbus.UInt32(notice), extra)
            bus.send_message(message)
    for scheme in (1, 0):
        message = dbus.lowlevel.SignalMessage("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                              "SettingChanged")
        message.append("org.freedesktop.appearance", "color-scheme", dbus.UInt32(scheme, variant_level=1))
        bus.send_message(message)
    bus.flush()
    print("sent", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
