#!/usr/bin/env python3
"""A service that has hung, for the tests and the benchmark: owns every name given on the command
line on the session bus, takes every call made to it and never answers. Prints "ready" once it
owns them, then "NAME.Method" for each call it takes. With --reads-answered first, it still
answers property reads (org.freedesktop.DBus.Properties.Get) with the int32 0, as GNOME's
display configuration tells a display that is on: a service that hangs only later."""

import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

METHOD_CALL = 1


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    arguments = sys.argv[1:]
    reads_answered = arguments[:1] == ["--reads-answered"]
    names = arguments[1:] if reads_answered else arguments

    def swallow(connection, message):
        if message.get_type() != METHOD_CALL or message.get_destination() not in names:
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        print(message.get_interface() + "." + message.get_member(), flush=True)
        if reads_answered and message.get_interface() == dbus.PROPERTIES_IFACE and \
                message.get_member() == "Get":
            reply = dbus.lowlevel.MethodReturnMessage(message)
            reply.append(dbus.Int32(0, variant_level=1), signature="v")
            connection.send_message(reply)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    bus.add_message_filter(swallow)
    for name in names:
        bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
