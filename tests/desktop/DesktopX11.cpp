/*
 * Reads what the window manager has written into window properties, and asks it for changes with
 * client messages, all over the toolkit's X connection. The queries share one reader of single
 * items, which turns a missing property into 0. The requests share one sender and return before
 * the window manager has acted, so a caller polls the queries to see the result.
 */
#include <string>
#include <wx/window.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

Display* XDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

Window XidOf(wxWindow& window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window.GetHandle());
    return gdkWindow != nullptr ? gdk_x11_window_get_xid(gdkWindow) : None;
}

// The index counts 32-bit items. A property that is absent, of another type or too short gives no
// item, so the result is 0, the same as a stored 0.
unsigned long PropertyItem(Window window, const char* name, Atom type, long index) {
    Atom type_ = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long item = 0;
    if (XGetWindowProperty(XDisplay(), window, XInternAtom(XDisplay(), name, False), index, 1,
                           False, type, &type_, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, hence the cast.
        if (format == 32 && count == 1)
            item = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return item;
}

bool HasFrameExtents(Window window) {
    Display* display = XDisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) != Success)
        return false;
    if (data != nullptr)
        XFree(data);
    // Counts the items instead of reading their values, since PropertyItem cannot tell a stored 0
    // from none.
    return count == 4;
}

bool Managed(Window window) {
    // The extents are left, right, top, bottom: item 2 is the top, so a window without a title bar
    // or top border gives false.
    return window != None && PropertyItem(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 2) != 0;
}

Window ActiveWindow() {
    return PropertyItem(DefaultRootWindow(XDisplay()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
}

namespace {
// A request about the window to the window manager, with its first two items.
void RequestOfWindowManager(Window window, const char* request, long first, long second) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(XDisplay(), request, False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = first;
    message.xclient.data.l[1] = second;
    // Sent to the root window with these masks, the event reaches the window manager, which
    // listens there for them.
    XSendEvent(XDisplay(), DefaultRootWindow(XDisplay()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(XDisplay());
}

// The source of the requests: a pager, which no focus-stealing rule holds back.
constexpr long kFromPager = 2;
} // namespace

void RequestActivation(Window window) {
    RequestOfWindowManager(window, "_NET_ACTIVE_WINDOW", kFromPager, CurrentTime);
}

void RequestClose(Window window) {
    // This message takes the time first and the source second, the reverse of _NET_ACTIVE_WINDOW.
    RequestOfWindowManager(window, "_NET_CLOSE_WINDOW", CurrentTime, kFromPager);
}

void RequestFullScreen(Window window, bool fullScreen) {
    RequestOfWindowManager(
        window, "_NET_WM_STATE", fullScreen ? 1 : 0,
        static_cast<long>(XInternAtom(XDisplay(), "_NET_WM_STATE_FULLSCREEN", False)));
}

bool HasState(Window window, const char* state) {
    Atom wanted = XInternAtom(XDisplay(), state, False);
    // Looks at the first 12 states. Past the end of the list the item is 0, which never equals an
    // interned atom.
    for (long index = 0; index < 12; ++index)
        if (PropertyItem(window, "_NET_WM_STATE", XA_ATOM, index) == wanted)
            return true;
    return false;
}

long WmState(Window window) {
    Atom type = XInternAtom(XDisplay(), "WM_STATE", False);
    // The property's type is an atom of the same name, WM_STATE.
    return static_cast<long>(PropertyItem(window, "WM_STATE", type));
}

GtkWidget* TrayIconPlug() {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next)
        if (std::string(G_OBJECT_TYPE_NAME(item->data)) == "GtkTrayIcon")
            found = GTK_WIDGET(item->data);
    // Frees the list only; the widgets stay GTK's, and so does the one returned.
    g_list_free(toplevels);
    return found;
}
