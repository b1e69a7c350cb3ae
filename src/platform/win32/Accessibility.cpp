// Screen readers ask each window for its Active Accessibility object. The toolkit answers with an
// object of the program's own where one is set, and that object leaves every question it does not
// answer itself to the system's own object for the native control.
#include "platform/Platform.h"

#include <wx/access.h>
#include <wx/toplevel.h>

// After the toolkit's headers, which include the system's in their order.
#include <initguid.h>
#include <oleacc.h>
#include <windows.h>

#include <string>
#include <vector>

namespace platform {
namespace {

class ToldAccessible final : public wxAccessible {
public:
    explicit ToldAccessible(wxWindow* window) : wxAccessible(window) {}

    wxAccStatus GetName(int childId, wxString* answer) override {
        return Tell(childId, name, answer);
    }

    wxAccStatus GetDescription(int childId, wxString* answer) override {
        return Tell(childId, description, answer);
    }

    wxAccStatus GetRole(int childId, wxAccRole* answer) override {
        if (childId != wxACC_SELF || !role)
            return wxACC_NOT_IMPLEMENTED;
        *answer = *role;
        return wxACC_OK;
    }

    wxString name;
    wxString description;
    std::optional<wxAccRole> role;

private:
    static wxAccStatus Tell(int childId, const wxString& told, wxString* answer) {
        if (childId != wxACC_SELF || told.empty())
            return wxACC_NOT_IMPLEMENTED;
        *answer = told;
        return wxACC_OK;
    }
};

ToldAccessible& AccessibleOf(wxWindow& window) {
    auto* told = dynamic_cast<ToldAccessible*>(window.GetAccessible());
    if (told == nullptr) {
        told = new ToldAccessible(&window); // the window owns it
        window.SetAccessible(told);
    }
    return *told;
}

// The windows of the control's own: the parts that the toolkit keeps as windows of their own beside
// it (a spin control's text box), then the control's window.
std::vector<HWND> WindowsOf(wxWindow& control) {
    std::vector<HWND> windows;
    const auto own = static_cast<HWND>(control.GetHWND());
    for (HWND sibling = GetWindow(GetParent(own), GW_CHILD); sibling != nullptr;
         sibling = GetWindow(sibling, GW_HWNDNEXT))
        if (sibling != own && control.ContainsHWND(sibling))
            windows.push_back(sibling);
    windows.push_back(own);
    return windows;
}

// A name for a native window that the toolkit does not answer for, through the system's
// annotation of the standard accessible objects.
void AnnotateName(HWND window, const std::wstring& name) {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services))))
        return;
    services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             PROPID_ACC_NAME, name.c_str());
    services->Release();
}

} // namespace

void StackChildrenInTabOrder(wxWindow& parent) {
    HWND previous = HWND_TOP;
    for (wxWindow* child : parent.GetChildren())
        for (HWND window : WindowsOf(*child)) {
            SetWindowPos(window, previous, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            previous = window;
        }
}

void SetAccessibleRole(wxWindow& window, AccessibleRole role) {
    switch (role) {
    case AccessibleRole::Dialog:
        AccessibleOf(window).role = wxROLE_SYSTEM_DIALOG;
        break;
    case AccessibleRole::Notification:
        AccessibleOf(window).role = wxROLE_SYSTEM_ALERT;
        break;
    case AccessibleRole::Link:
        AccessibleOf(window).role = wxROLE_SYSTEM_LINK;
        break;
    }
}

// Windows draws its links in the system's own colours, which high-contrast themes set.
void KeepLinkReadable(wxWindow&) {}

void SetAccessibleName(wxWindow& control, const std::string& name) {
    AccessibleOf(control).name = wxString::FromUTF8(name);
    // The part that takes the focus may have a window of its own.
    const std::vector<HWND> windows = WindowsOf(control);
    for (size_t i = 0; i + 1 < windows.size(); ++i)
        AnnotateName(windows[i], AccessibleOf(control).name.ToStdWstring());
}

void SetAccessibleDescription(wxWindow& window, const std::string& description) {
    AccessibleOf(window).description = wxString::FromUTF8(description);
}

void AnnounceShownWithoutFocus(wxTopLevelWindow& window) {
    wxAccessible::NotifyEvent(wxACC_EVENT_SYSTEM_ALERT, &window, wxOBJID_CLIENT, wxACC_SELF);
}

} // namespace platform
