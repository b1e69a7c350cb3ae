#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <wx/msgdlg.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>
#include <wx/toplevel.h>

namespace platform {

Display* ToolkitDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
    // Truly without parent: the toolkit would otherwise take its top window as one, and the
    // window system would bring that window back out of the tray or the minimized state with
    // the box.
    wxMessageDialog box(nullptr, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                        wxOK | wxCENTRE | wxDIALOG_NO_PARENT);
    box.ShowModal();
}

void DetachFromParentWindow(wxTopLevelWindow& window) {
    // The toolkit sets the hint once, when it makes the window; nothing sets it again.
    gtk_window_set_transient_for(GTK_WINDOW(window.GetHandle()), nullptr);
}

bool IsWindowMinimized(wxTopLevelWindow& window) {
    Display* display = ToolkitDisplay();
    GdkWindow* gdkWindow = gtk_widget_get_window(window.GetHandle());
    if (display == nullptr || gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow))
        return window.IsIconized();
    // The window manager's record of the window's state (ICCCM's WM_STATE): its first item.
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool minimized = false;
    if (XGetWindowProperty(display, gdk_x11_window_get_xid(gdkWindow), wmState, 0, 1, False,
                           wmState, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        minimized =
            format == 32 && count == 1 && *reinterpret_cast<unsigned long*>(data) == IconicState;
        XFree(data);
    }
    return minimized;
}

namespace {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

// Why the desktop's notification service did not take a notice. The toolkit only reports
// failure, so the service is asked once more, the way the notice went (the session bus): the
// code of that error, e.g. G_DBUS_ERROR_SERVICE_UNKNOWN (2) when nothing serves notifications.
// 1 when there is no more precise code (or the service answers by now).
uint32_t NotificationServiceError() {
    const int kAskTimeoutMs = 5000;
    GError* rawError = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    if (bus) {
        std::unique_ptr<GVariant, GVariantUnref> reply(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "GetServerInformation", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, kAskTimeoutMs, nullptr, &rawError));
    }
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (error == nullptr || error->code <= 0)
        return 1;
    return static_cast<uint32_t>(error->code);
}

} // namespace

bool ShowBalloon(wxTaskBarIcon&, const std::string& title, const std::string& text,
                 unsigned timeoutMs) {
    // A desktop notification from this program (libnotify underneath): notification areas of
    // today show no balloons at their icons.
    wxNotificationMessage notice(wxString::FromUTF8(title), wxString::FromUTF8(text), nullptr,
                                 wxICON_WARNING);
    // The toolkit's notification takes whole seconds.
    if (notice.Show(static_cast<int>((timeoutMs + 999) / 1000)))
        return true;
    SetLastError(NotificationServiceError());
    return false;
}

} // namespace platform
