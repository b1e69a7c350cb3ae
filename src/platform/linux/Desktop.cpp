#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <string>
#include <wx/msgdlg.h>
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

} // namespace platform
