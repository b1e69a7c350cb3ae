#!/usr/bin/env python3
"""A desktop notification service for the tests: owns org.freedesktop.Notifications on the
session bus, prints "ready" once it does, then one line per notice it receives: title, text, icon,
time-out and urgency, separated by tabs. With the option "hung" it takes each Notify and never
answers it, as a notification service that has hung."""

import sys

import dbus.service

import session_service

INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    next_id = 1

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout):
        fields = (summary, body, app_icon, int(expire_timeout), int(hints.get("urgency", -1)))
        print("\t".join(str(field) for field in fields), flush=True)
        self.next_id += 1
        return self.next_id - 1

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "icon-static"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ["fake-notifications", "tests", "1.0", "1.2"]

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


class HungNotifications(Notifications):
    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("answer", "fail"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout, answer, fail):
        print("\t".join((summary, body)), flush=True)


if __name__ == "__main__":
    session_service.serve(HungNotifications if "hung" in sys.argv[1:] else Notifications,
                          "/org/freedesktop/Notifications", INTERFACE)
