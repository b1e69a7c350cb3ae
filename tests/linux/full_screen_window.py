#!/usr/bin/python3
"""A program of the tests' own with one GTK window: its program name (and so its X class, with a
capital, or its Wayland application id) is NAME, the first argument. "fullscreen" after it opens
the window full screen. Once the window is on the screen it writes "ready" and, on X, the window's
id in decimal, then runs until it is ended."""
import sys

import gi
from gi.repository import GLib

# Named before the toolkit starts, which takes the name as the window's class.
name = sys.argv[1]
GLib.set_prgname(name)
gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, Gtk  # noqa: E402,F401  (GdkX11: the windows' X ids)
window = Gtk.Window(title=name)
window.set_default_size(320, 200)
window.connect("destroy", Gtk.main_quit)


def on_mapped(widget, event):
    gdk_window = widget.get_window()
    xid = gdk_window.get_xid() if hasattr(gdk_window, "get_xid") else ""
    print(("ready %s" % xid).strip(), flush=True)
    return False


window.connect("map-event", on_mapped)
if "fullscreen" in sys.argv[2:]:
    window.fullscreen()
window.show_all()
Gtk.main()
