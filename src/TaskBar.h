// The notification-area icon: progress picture, tooltip, menu and balloon notice.
#pragma once

#include <wx/taskbar.h>

class TaviFrm;
class wxMenu;

class MyTaskBarIcon : public wxTaskBarIcon {
public:
    MyTaskBarIcon() = default;
    ~MyTaskBarIcon() override = default;

    wxMenu* CreatePopupMenu() override;
    void OnMenuRestore(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnLeftButtonDClick(wxTaskBarIconEvent& event);

    // Shows a warning balloon at the icon; true when the system took it.
    bool ShowBalloonPopup(const wxString& title, const wxString& text);

    TaviFrm* ownerFrame = nullptr; // not owned

private:
    wxDECLARE_EVENT_TABLE();
};
