#!/usr/bin/python3
"""A stand-in for the services of a Wayland compositor on the bus at ADDRESS, one for each further
argument: "idle-monitor" (GNOME's idle monitor with its watches), "idle-monitor-hung" (the same
name, taking every call and answering none, as a hung compositor does), "screensaver" (the freedesktop
screen saver's idle time in milliseconds, as KDE's answers it, owning org.kde.screensaver as
well), "screensaver-seconds" (the same in seconds, as the interface declares and light-locker
answers), "screensaver-refuse" (the same service refusing the idle time, as KDE's does in a
Wayland session) and "display-config" (GNOME's display configuration with its power-save mode). The tests set the user's idle time through test.FakeCompositor.SetIdleTime
(milliseconds): a smaller time than before is input, which fires the user-active watches, and a
time that reaches an idle watch's interval fires that watch. Every call to a service is written
to the standard output ("AddIdleWatch 1000", "AddUserActiveWatch", "GetSessionIdleTime",
"PowerSaveMode 3", ...); "ready" tells that every name is claimed."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address = sys.argv[1]
services = sys.argv[2:]

IDLE_MONITOR = "org.gnome.Mutter.IdleMonitor"
SCREEN_SAVER = "org.freedesktop.ScreenSaver"
DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"


def log(text):
    print(text, flush=True)


class User:
    idle_ms = 0


class IdleMonitor(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Mutter/IdleMonitor/Core")
        self.next_id = 1
        self.idle_watches = {}  # id: [interval, fired since the last input]
        self.active_watches = set()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @dbus.service.method(IDLE_MONITOR, in_signature="t", out_signature="u")
    def AddIdleWatch(self, interval):
        log("AddIdleWatch %d" % interval)
        watch = self.new_id()
        self.idle_watches[watch] = [interval, User.idle_ms >= interval]
        return watch

    @dbus.service.method(IDLE_MONITOR, in_signature="", out_signature="u")
    def AddUserActiveWatch(self):
        log("AddUserActiveWatch")
        watch = self.new_id()
        self.active_watches.add(watch)
        return watch

    @dbus.service.method(IDLE_MONITOR, in_signature="u", out_signature="")
    def RemoveWatch(self, watch):
        log("RemoveWatch")
        self.idle_watches.pop(watch, None)
        self.active_watches.discard(watch)

    @dbus.service.method(IDLE_MONITOR, in_signature="", out_signature="t")
    def GetIdletime(self):
        log("GetIdletime")
        return User.idle_ms

    @dbus.service.signal(IDLE_MONITOR, signature="u")
    def WatchFired(self, watch):
        pass

    def idle_time_changed(self, idle_ms):
        if idle_ms < User.idle_ms:
            for watch in sorted(self.active_watches):
                self.WatchFired(watch)
            self.active_watches.clear()
            for state in self.idle_watches.values():
                state[1] = False
        for watch, state in sorted(self.idle_watches.items()):
            if not state[1] and idle_ms >= state[0]:
                state[1] = True
                self.WatchFired(watch)


class HungIdleMonitor(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Mutter/IdleMonitor/Core")
        self.unanswered = []

    @dbus.service.method(IDLE_MONITOR, in_signature="t", out_signature="u",
                         async_callbacks=("reply", "error"))
    def AddIdleWatch(self, interval, reply, error):
        log("AddIdleWatch %d" % interval)
        self.unanswered.append(reply)

    @dbus.service.method(IDLE_MONITOR, in_signature="", out_signature="u",
                         async_callbacks=("reply", "error"))
    def AddUserActiveWatch(self, reply, error):
        log("AddUserActiveWatch")
        self.unanswered.append(reply)


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, kind):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.kind = kind

    @dbus.service.method(SCREEN_SAVER, in_signature="", out_signature="u")
    def GetSessionIdleTime(self):
        log("GetSessionIdleTime")
        if self.kind == "screensaver-refuse":
            raise dbus.exceptions.DBusException(
                "GetSessionIdleTime is not supported on this platform",
                name="org.freedesktop.DBus.Error.NotSupported")
        if self.kind == "screensaver-seconds":
            return User.idle_ms // 1000
        return User.idle_ms


class DisplayConfig(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Mutter/DisplayConfig")
        self.power_save_mode = 0

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != DISPLAY_CONFIG or name != "PowerSaveMode":
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.Int32(self.power_save_mode)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        if interface != DISPLAY_CONFIG or name != "PowerSaveMode":
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.power_save_mode = int(value)
        log("PowerSaveMode %d" % self.power_save_mode)


class Control(dbus.service.Object):
    def __init__(self, bus, monitor):
        super().__init__(bus, "/")
        self.monitor = monitor

    @dbus.service.method("test.FakeCompositor", in_signature="u", out_signature="")
    def SetIdleTime(self, idle_ms):
        if self.monitor is not None:
            self.monitor.idle_time_changed(idle_ms)
        User.idle_ms = idle_ms


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
objects = []
names = []
monitor = None
for service in services:
    if service == "idle-monitor":
        monitor = IdleMonitor(bus)
        objects.append(monitor)
        names.append(IDLE_MONITOR)
    elif service == "idle-monitor-hung":
        objects.append(HungIdleMonitor(bus))
        names.append(IDLE_MONITOR)
    elif service in ("screensaver", "screensaver-seconds", "screensaver-refuse"):
        objects.append(ScreenSaver(bus, service))
        names.append(SCREEN_SAVER)
        if service != "screensaver-seconds":
            names.append("org.kde.screensaver")
    elif service == "display-config":
        objects.append(DisplayConfig(bus))
        names.append(DISPLAY_CONFIG)
objects.append(Control(bus, monitor))
claimed = [dbus.service.BusName(name, bus, do_not_queue=True) for name in names + ["test.FakeCompositor"]]
log("ready")
GLib.MainLoop().run()
