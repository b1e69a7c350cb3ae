// The notification-area icon: progress picture, tooltip, menu and balloon notice.
#pragma once

#include "DeferredMessageBox.h"

#include <cstdint>
#include <wx/taskbar.h>

class TaviFrm;
class wxMenu;

class MyTaskBarIcon : public wxTaskBarIcon {
public:
    MyTaskBarIcon() = default;
    ~MyTaskBarIcon() override;

    // Shows the icon with this picture and tooltip in the notification area of whatever kind
    // the desktop has, with this icon's menu.
    bool ShowIcon(const wxBitmapBundle& picture, const wxString& tooltip);

    wxMenu* CreatePopupMenu() override;
    void OnMenuRestore(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnLeftButtonDClick(wxTaskBarIconEvent& event);

    // Shows a warning balloon at the icon, without waiting for the system to take it. A refusal,
    // or no answer in time, is told in a message box once the event at hand is over, so the count
    // goes on beneath the box.
    void ShowBalloonPopup(const wxString& title, const wxString& text);

    TaviFrm* ownerFrame = nullptr; // not owned

private:
    // The GTK toolkit reports every press of the left button as a press and, where that goes
    // unhandled, as a double click: a single click would show the window. Presses are taken
    // here, and two of them within the system's double-click time make the double click.
    void OnLeftButtonDown(wxTaskBarIconEvent& event);

    // Tells of a refused balloon.
    DeferredMessageBox balloonFailureBox;

    bool leftPressPending = false;
    uint32_t leftPressTick = 0;

    wxDECLARE_EVENT_TABLE();
};
