#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <string>
#include <wx/msgdlg.h>
#include <wx/notifmsg.h>

namespace platform {

Display* ToolkitDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxCENTRE, nullptr);
}

bool IsNotificationAreaAvailable() {
    // A notification-area host owns the manager selection of the screen (the XEmbed tray
    // protocol); without one the toolkit still reports its icon as installed.
    Display* display = ToolkitDisplay();
    if (display == nullptr)
        return false;
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

bool ShowBalloon(wxTaskBarIcon&, const std::string& title, const std::string& text,
                 unsigned timeoutMs) {
    wxNotificationMessage notice(wxString::FromUTF8(title), wxString::FromUTF8(text), nullptr,
                                 wxICON_WARNING);
    // The toolkit's notification takes whole seconds.
    if (notice.Show(static_cast<int>((timeoutMs + 999) / 1000)))
        return true;
    SetLastError(1);
    return false;
}

} // namespace platform
