// Screen readers ask each window for its Active Accessibility object. The toolkit answers with an
// object of the program's own where one is set, and that object leaves every question it does not
// answer itself to the system's own object for the native control.
#include "platform/Platform.h"

#include <wx/access.h>
#include <wx/toplevel.h>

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

} // namespace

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
}

void SetAccessibleDescription(wxWindow& window, const std::string& description) {
    AccessibleOf(window).description = wxString::FromUTF8(description);
}

void AnnounceShownWithoutFocus(wxTopLevelWindow& window) {
    wxAccessible::NotifyEvent(wxACC_EVENT_SYSTEM_ALERT, &window, wxOBJID_CLIENT, wxACC_SELF);
}

} // namespace platform
