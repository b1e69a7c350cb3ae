"""What the tests' stand-in services on the session bus share: the service's object at its
path, its name claimed, "ready" on the standard output once it is, then the main loop until the
test ends the process."""

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def serve(service_class, path, name):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service_class(bus, path)
    claimed = dbus.service.BusName(name, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del claimed
