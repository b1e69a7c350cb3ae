#!/usr/bin/env python3
"""A StatusNotifierWatcher for the tests that says a host is registered but refuses every item
(with the option "hung": takes every item's registration and never answers it): owns
org.kde.StatusNotifierWatcher on the session bus and prints "ready" once it does."""

import sys

import dbus
import dbus.service

import session_service

INTERFACE = "org.kde.StatusNotifierWatcher"


class RefusingWatcher(dbus.service.Object):
    @dbus.service.method(INTERFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, service):
        raise dbus.exceptions.DBusException("no items taken",
                                            name="org.freedesktop.DBus.Error.AccessDenied")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name == "IsStatusNotifierHostRegistered":
            return dbus.Boolean(True)
        if name == "RegisteredStatusNotifierItems":
            return dbus.Array([], signature="s")
        raise dbus.exceptions.DBusException("no property " + name,
                                            name="org.freedesktop.DBus.Error.UnknownProperty")


class HungWatcher(RefusingWatcher):
    @dbus.service.method(INTERFACE, in_signature="s", out_signature="",
                         async_callbacks=("answer", "fail"))
    def RegisterStatusNotifierItem(self, service, answer, fail):
        print("RegisterStatusNotifierItem", flush=True)


if __name__ == "__main__":
    session_service.serve(HungWatcher if "hung" in sys.argv[1:] else RefusingWatcher,
                          "/StatusNotifierWatcher", INTERFACE)
