/*
 * Turns tray icon events into calls on the frame and hands the drawing of icon and balloon to the
 * platform layer. Menu choices arrive through the event table by their ids, while left presses are
 * timed here and a close pair is passed on as a double click. The frame sets ownerFrame after
 * construction, so each handler that uses it checks it for null first.
 */
#include "TaskBar.h"

#include "TaviFrm.h"
#include "platform/Platform.h"

#include <wx/menu.h>
#include <wx/settings.h>

namespace {
const int ID_MENU_RESTORE = 10001;
const int ID_MENU_EXIT = 10002;
const unsigned kBalloonTimeoutMs = 5000;
// The limits of the system's balloon record: 255 text and 63 title characters.
const size_t kMaxBalloonText = 255;
const size_t kMaxBalloonTitle = 63;
// Where the system does not say its double-click time.
const int kDefaultDoubleClickMs = 500;
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MyTaskBarIcon, wxTaskBarIcon)
    EVT_MENU(ID_MENU_RESTORE, MyTaskBarIcon::OnMenuRestore)
    EVT_MENU(ID_MENU_EXIT, MyTaskBarIcon::OnMenuExit)
    EVT_TASKBAR_LEFT_DCLICK(MyTaskBarIcon::OnLeftButtonDClick)
    EVT_TASKBAR_LEFT_DOWN(MyTaskBarIcon::OnLeftButtonDown)
wxEND_EVENT_TABLE()
// clang-format on

MyTaskBarIcon::~MyTaskBarIcon() { platform::RemoveTrayIcon(*this); }

// The callback holds a bare pointer to this icon, so it must not run once the icon is destroyed.
bool MyTaskBarIcon::ShowIcon(const wxBitmapBundle& picture, const wxString& tooltip) {
    return platform::SetTrayIcon(*this, picture, tooltip.ToStdString(wxConvUTF8),
                                 [this] { return CreatePopupMenu(); });
}

// Each call builds a new menu and keeps no pointer to it.
wxMenu* MyTaskBarIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(ID_MENU_RESTORE, _("&Settings"), "", wxITEM_NORMAL);
    menu->AppendSeparator();
    menu->Append(ID_MENU_EXIT, _("&Quit"), "", wxITEM_NORMAL);
    return menu;
}

void MyTaskBarIcon::OnMenuRestore(wxCommandEvent&) {
    if (ownerFrame != nullptr)
        ownerFrame->BringForward();
}

void MyTaskBarIcon::OnMenuExit(wxCommandEvent&) {
    // The tray's menu still opens while a dialog of the frame runs modally.
    if (ownerFrame != nullptr)
        ownerFrame->QuitOnRequest();
}

void MyTaskBarIcon::OnLeftButtonDClick(wxTaskBarIconEvent&) {
    if (ownerFrame != nullptr)
        ownerFrame->BringForward();
}

void MyTaskBarIcon::OnLeftButtonDown(wxTaskBarIconEvent& event) {
    const uint32_t now = platform::GetTickCount();
    int doubleClickMs = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    if (doubleClickMs <= 0)
        doubleClickMs = kDefaultDoubleClickMs;
    // The unsigned difference stays right when the tick count wraps: a press at 4294967200 and the
    // next at 100 are 196 ms apart.
    if (leftPressPending && now - leftPressTick <= static_cast<uint32_t>(doubleClickMs)) {
        // Clearing the flag makes a third quick press start a new pair instead of a second double
        // click.
        leftPressPending = false;
        OnLeftButtonDClick(event);
        return;
    }
    // A first press, or one that came too late, becomes the start of the next pair.
    leftPressPending = true;
    leftPressTick = now;
}

void MyTaskBarIcon::ShowBalloonPopup(const wxString& title, const wxString& text) {
    // Cut in characters, not in the bytes of a character.
    std::string shownTitle = title.Left(kMaxBalloonTitle).utf8_string();
    std::string shownText = text.Left(kMaxBalloonText).utf8_string();
    // The answer may come after this method has returned, so the callback uses its argument and a
    // member, not the local strings.
    platform::ShowBalloon(*this, shownTitle, shownText, kBalloonTimeoutMs, [this](uint32_t error) {
        balloonFailureBox.ShowLater(
            wxString::Format(_("Error %d"), static_cast<int>(error)).utf8_string(),
            _("error").utf8_string());
    });
}
