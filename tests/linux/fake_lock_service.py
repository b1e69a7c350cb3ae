#!/usr/bin/python3
"""A stand-in for a session-lock service: claims NAME on the bus at ADDRESS, serves Lock at PATH
on INTERFACE and writes "Lock NAME" to its standard output for every call. With "refuse" as
the last argument every Lock call fails, as a service that cannot lock does. "ready" on the
standard output tells that the name is claimed."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, name, path, interface = sys.argv[1:5]
refuse = sys.argv[5:] == ["refuse"]


class LockService(dbus.service.Object):
    @dbus.service.method(dbus_interface=interface)
    def Lock(self):
        print("Lock " + name, flush=True)
        if refuse:
            raise dbus.exceptions.DBusException(
                "cannot lock", name="org.freedesktop.DBus.Error.NotSupported")


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
service = LockService(bus, path)
claimed = dbus.service.BusName(name, bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
