// "Start at login" in the settings window: the box shows the user's start-at-login entry, which
// is the setting itself, and changes it at once.
#include "support/FrameFixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>

namespace {

// Drives the settings window's start-at-login box against the fake platform, whose startAtLogin
// answer stands in for the desktop's entry. The tests either set that answer and read the box, or
// click the box and read back the answer and the recorded calls. A change that fails and the box's
// place in the layout are checked too. The click helper works on the fixture's frame, so
// StartFrame has to come first.
class StartAtLoginBoxTest : public FrameFixture {
protected:
    // SetValue sends no event, so the click is built and sent by hand, after the box has its new
    // state as in a real click. Pending events are run last, so that anything the handler queued
    // is done before the caller checks.
    void ClickStartAtLogin(bool checked) {
        frame->cbStartAtLogin->SetValue(checked);
        wxCommandEvent click(wxEVT_CHECKBOX, frame->cbStartAtLogin->GetId());
        click.SetInt(checked);
        frame->cbStartAtLogin->ProcessWindowEvent(click);
        wxTheApp->ProcessPendingEvents();
    }
};

TEST_F(StartAtLoginBoxTest, TheBoxShowsTheEntryAtStartAndWhenTheWindowComesBack) {
    for (bool entry : {false, true}) {
        platform::fake::Set().startAtLogin = entry;
        TaviFrm& f = StartFrame();
        EXPECT_EQ(f.cbStartAtLogin->GetValue(), entry);
        // Changed meanwhile in the desktop's own settings.
        f.Show(false);
        platform::fake::Set().startAtLogin = !entry;
        f.Show(true);
        EXPECT_EQ(f.cbStartAtLogin->GetValue(), !entry);
        DestroyFrame();
    }
}

TEST_F(StartAtLoginBoxTest, CheckingWritesTheEntryAndClearingRemovesItNotTheSettingsFile) {
    TaviFrm& f = StartFrame();
    ClickStartAtLogin(true);
    EXPECT_TRUE(platform::fake::Set().startAtLogin);
    ClickStartAtLogin(false);
    EXPECT_FALSE(platform::fake::Set().startAtLogin);
    // The whole list is compared, so a second write or a message box would fail here.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"StartAtLogin(1)", "StartAtLogin(0)"}));
    Click(&TaviFrm::btnApplyClick, f);
    int stored = 0;
    // Even after Apply the lookup finds nothing: no stored copy exists that could disagree with
    // the entry.
    EXPECT_FALSE(GetIntRegistryValue("StartAtLogin", stored));
}

TEST_F(StartAtLoginBoxTest, AChangeThatFailsIsUndoneAndTold) {
    StartFrame();
    platform::fake::Set().startAtLoginError = "Permission denied";
    ClickStartAtLogin(true);
    // The click left the box checked, so a clear box means the failure put it back.
    EXPECT_FALSE(frame->cbStartAtLogin->GetValue());
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{
                  "StartAtLogin(1)",
                  "MessageBox(Could not change whether Pausewell starts at login: Permission "
                  "denied|Message)"}));
}

TEST_F(StartAtLoginBoxTest, StandsInTheBottomRowBetweenMinimizeOnRunAndQuit) {
    TaviFrm& f = StartFrame();
    const wxRect box = f.cbStartAtLogin->GetRect();
    EXPECT_GT(box.GetLeft(), f.cbMinimize->GetRect().GetRight());
    EXPECT_LT(box.GetRight(), f.btnExit->GetRect().GetLeft());
    EXPECT_GT(box.GetTop(), f.boxCurrentStatus->GetRect().GetBottom());
}

} // namespace
