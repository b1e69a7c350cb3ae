#include "platform/Platform.h"

// The toolkit's application header brings the system's headers in the order they need; the
// standard library's waits (which bring the sockets' header) come before windows.h too.
#include <wx/app.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include <windows.h>

#include <shellapi.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/taskbar.h>
#include <wx/toplevel.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>

namespace platform {
namespace {

// How many icons have been removed: a refusal of a balloon still to come is not told once its
// icon has gone (GUI thread).
unsigned iconsRemoved = 0;

// The shell takes a balloon at once; one it has not taken after this long counts as refused.
constexpr std::chrono::seconds kShellAnswerTimeout{5};

// The identifier under which the toolkit adds its notification-area icon.
constexpr UINT kToolkitIconId = 99;

// The toolkit keeps the hidden window that receives the icon's notifications in a protected
// member; a pointer to that member, formed through a derived class, reads it.
class TaskBarIconWindowAccess : public wxTaskBarIcon {
public:
    static const void* WindowObjectOf(const wxTaskBarIcon& icon) {
        return icon.*(&TaskBarIconWindowAccess::m_win);
    }
};

// The handle of that window: it is one of the toolkit's top-level windows.
HWND NotificationWindowOf(const wxTaskBarIcon& icon) {
    const void* windowObject = TaskBarIconWindowAccess::WindowObjectOf(icon);
    if (windowObject == nullptr)
        return nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<const void*>(window) == windowObject)
            return static_cast<HWND>(window->GetHWND());
    return nullptr;
}

} // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
    // Truly without parent: the toolkit would otherwise take its top window as one, and the
    // window system would bring that window back out of the tray or the minimized state with
    // the box.
    wxMessageDialog box(nullptr, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                        wxOK | wxCENTRE | wxDIALOG_NO_PARENT);
    box.ShowModal();
}

void DetachFromParentWindow(wxTopLevelWindow&) {}

bool IsWindowMinimized(wxTopLevelWindow& window) {
    return IsIconic(static_cast<HWND>(window.GetHWND())) != FALSE;
}

bool IsNotificationAreaAvailable() {
    return FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
}

void WatchNotificationArea(std::function<void()>) {}

bool SetTrayIcon(wxTaskBarIcon& icon, const wxBitmapBundle& picture, const std::string& tooltip,
                 const std::function<wxMenu*()>&) {
    return icon.SetIcon(picture, wxString::FromUTF8(tooltip));
}

void RemoveTrayIcon(wxTaskBarIcon& icon) {
    ++iconsRemoved;
    icon.RemoveIcon();
}

void ShowBalloon(wxTaskBarIcon& icon, const std::string& title, const std::string& text,
                 unsigned timeoutMs, std::function<void(uint32_t error)> onRefused) {
    // The record up to the GUID item, without the balloon-icon handle. Only the balloon changes:
    // picture, tooltip and callback stay the toolkit's. In UTF-16, as the texts may be in any
    // language.
    NOTIFYICONDATAW record;
    std::memset(&record, 0, sizeof record);
    record.cbSize = NOTIFYICONDATAW_V3_SIZE;
    record.hWnd = NotificationWindowOf(icon);
    record.uID = kToolkitIconId;
    record.uFlags = NIF_INFO;
    record.uTimeout = timeoutMs;
    record.dwInfoFlags = NIIF_WARNING;
    // Cut to the fields; the last byte of each stays the terminating zero.
    const std::wstring wideText = wxString::FromUTF8(text).ToStdWstring();
    const std::wstring wideTitle = wxString::FromUTF8(title).ToStdWstring();
    wideText.copy(record.szInfo, std::size(record.szInfo) - 1);
    wideTitle.copy(record.szInfoTitle, std::size(record.szInfoTitle) - 1);
    // The shell's notification area answers through its own window, which a busy or hung shell
    // leaves waiting: the call is made on a thread of its own, and a refusal, or no answer within
    // the time limit, comes back.
    auto answer = std::make_shared<std::promise<std::optional<uint32_t>>>();
    std::future<std::optional<uint32_t>> refusal = answer->get_future();
    std::thread([record, answer]() mutable {
        answer->set_value(Shell_NotifyIconW(NIM_MODIFY, &record)
                              ? std::nullopt
                              : std::optional<uint32_t>(::GetLastError()));
    }).detach();
    const unsigned removals = iconsRemoved;
    std::thread([refusal = std::move(refusal), removals,
                 onRefused = std::move(onRefused)]() mutable {
        const std::optional<uint32_t> error =
            refusal.wait_for(kShellAnswerTimeout) == std::future_status::ready
                ? refusal.get()
                : std::optional<uint32_t>(ERROR_TIMEOUT);
        if (!error)
            return;
        wxTheApp->CallAfter([removals, error, onRefused = std::move(onRefused)] {
            if (removals == iconsRemoved)
                onRefused(*error);
        });
    }).detach();
}

} // namespace platform
