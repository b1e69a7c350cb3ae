#!/usr/bin/env python3
"""A service that has hung, for the tests: owns every name given on the command line on the
session bus, takes every call made to it and never answers. Prints "ready" once it owns them,
then "NAME.Method" for each call it takes."""

import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

METHOD_CALL = 1


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names = sys.argv[1:]

    def swallow(connection, message):
        if message.get_type() == METHOD_CALL and message.get_destination() in names:
            print(message.get_interface() + "." + message.get_member(), flush=True)
            return dbus.lowlevel.HANDLER_RESULT_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    bus.add_message_filter(swallow)
    for name in names:
        bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
