#include "platform/Platform.h"

#include <windows.h>

#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/taskbar.h>

namespace platform {

void ShowMessageBox(const std::string& text, const std::string& caption) {
    wxMessageBox(wxString(text), wxString(caption), wxOK | wxCENTRE, nullptr);
}

wxIcon LoadIconResource(const std::string& name) {
    return wxIcon(wxString(name), wxBITMAP_TYPE_ICO_RESOURCE);
}

bool IsNotificationAreaAvailable() { return FindWindowA("Shell_TrayWnd", nullptr) != nullptr; }

bool ShowBalloon(wxTaskBarIcon& icon, const std::string& title, const std::string& text,
                 unsigned timeoutMs) {
    // The toolkit's balloon: the same record update at the icon it added.
    if (icon.ShowBalloon(wxString(title), wxString(text), timeoutMs, wxICON_WARNING))
        return true;
    return false;
}

} // namespace platform
