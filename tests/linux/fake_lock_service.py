#!/usr/bin/python3
"""A stand-in for a session-lock service: claims NAME on the bus at ADDRESS, serves Lock at PATH
on INTERFACE and writes "Lock NAME" to its standard output for every call; GetActive tells
whether it has locked. Options after those: "refuse" makes every Lock call fail, as a service
that cannot lock does; "message" makes Lock take a message for the lock screen, as Cinnamon's
does; "silent" makes Lock never answer, as MATE's and XFCE's lockers do; "hung" makes Lock and
GetActive never answer, as a locker that has hung. "ready" on the standard output tells that the
name is claimed."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, name, path, interface = sys.argv[1:5]
options = sys.argv[5:]
refuse = "refuse" in options
active = False


def lock():
    global active
    print("Lock " + name, flush=True)
    if refuse:
        raise dbus.exceptions.DBusException(
            "cannot lock", name="org.freedesktop.DBus.Error.NotSupported")
    active = True


class LockService(dbus.service.Object):
    @dbus.service.method(dbus_interface=interface, in_signature="")
    def Lock(self):
        lock()

    @dbus.service.method(dbus_interface=interface, out_signature="b")
    def GetActive(self):
        return active


class MessageLockService(LockService):
    @dbus.service.method(dbus_interface=interface, in_signature="s")
    def Lock(self, message):
        lock()


class SilentLockService(LockService):
    @dbus.service.method(dbus_interface=interface, async_callbacks=("answer", "fail"))
    def Lock(self, answer, fail):
        try:
            lock()
        except dbus.exceptions.DBusException:
            pass


class HungLockService(dbus.service.Object):
    @dbus.service.method(dbus_interface=interface, async_callbacks=("answer", "fail"))
    def Lock(self, answer, fail):
        print("Lock " + name, flush=True)

    @dbus.service.method(dbus_interface=interface, out_signature="b",
                         async_callbacks=("answer", "fail"))
    def GetActive(self, answer, fail):
        pass


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
kind = (MessageLockService if "message" in options else
        SilentLockService if "silent" in options else
        HungLockService if "hung" in options else LockService)
service = kind(bus, path)
claimed = dbus.service.BusName(name, bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
