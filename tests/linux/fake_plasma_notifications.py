#!/usr/bin/python3
"""A stand-in for KDE Plasma's notification service on the bus at ADDRESS: claims
org.freedesktop.Notifications and keeps its Inhibited property as Plasma does, true while a
program holds an inhibition (Inhibit, UnInhibit) and announced with PropertiesChanged. Options
after the address: "inhibited" starts with one inhibition held; "silent" never answers a question
for a property. "ready" on the standard output tells that the name is claimed."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address = sys.argv[1]
options = sys.argv[2:]
NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.inhibitions = {1} if "inhibited" in options else set()
        self.next_cookie = 2

    def inhibited(self):
        return dbus.Boolean(bool(self.inhibitions))

    def changed(self):
        self.PropertiesChanged(NAME, {"Inhibited": self.inhibited()}, [])

    @dbus.service.method(NAME, in_signature="ssa{sv}", out_signature="u")
    def Inhibit(self, desktop_entry, reason, hints):
        cookie = self.next_cookie
        self.next_cookie += 1
        self.inhibitions.add(cookie)
        self.changed()
        return cookie

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.inhibitions.discard(cookie)
        self.changed()

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v",
                         async_callbacks=("answer", "fail"))
    def Get(self, interface, name, answer, fail):
        if "silent" in options:
            return
        if interface == NAME and name == "Inhibited":
            answer(self.inhibited())
        else:
            fail(dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.InvalidArgs"))

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
service = Notifications(bus)
claimed = dbus.service.BusName(NAME, bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
