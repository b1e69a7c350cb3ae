// What a screen reader learns from the windows through Active Accessibility: the names of the
// controls whose labels do not name them, and the roles of the dialogs.
#include "AboutDlg.h"
#include "MoreMinutesDlg.h"
#include "WindowsFrame.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

// After the toolkit's headers, which include the system's in their order.
#include <windows.h>
#include <oleacc.h>

#include <string>

namespace {

struct Accessible {
    std::wstring name;
    long role = 0;
};

// As a screen reader asks the window for its object.
Accessible AccessibleOf(wxWindow& window) {
    Accessible answer;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(static_cast<HWND>(window.GetHWND()),
                                          static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&object))))
        return answer;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) {
        answer.name = name;
        SysFreeString(name);
    }
    VARIANT role{};
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4)
        answer.role = role.lVal;
    object->Release();
    return answer;
}

class AccessibleNames : public WindowsFrame {};

TEST_F(AccessibleNames, ControlsAreNamedByWhatTheySetAndHold) {
    struct Case {
        wxWindow* control;
        const wchar_t* name;
    };
    for (const Case& c : {Case{frame->spinBreakLength, L"Rest length in minutes"},
                          Case{frame->spinWorkLength, L"Working period length in minutes"},
                          Case{frame->slTransparency, L"Transparency level of the OSD"},
                          Case{frame->btnFontColor, L"Font color: yellow"},
                          Case{frame->btnBGColor, L"BG color: blue"}}) {
        SCOPED_TRACE(c.control->GetName());
        EXPECT_EQ(AccessibleOf(*c.control).name, c.name);
    }
}

TEST_F(AccessibleNames, DialogsAreDialogsAndTheOfferAnAlert) {
    auto* about = new AboutDlg(frame, 1, "About");
    auto* offer = new MoreMinutesDlg(frame, 1, "5 more minutes");
    EXPECT_EQ(AccessibleOf(*about).role, ROLE_SYSTEM_DIALOG);
    EXPECT_EQ(AccessibleOf(*offer).role, ROLE_SYSTEM_ALERT);
    about->Destroy();
    offer->Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace
