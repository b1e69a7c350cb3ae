// The rest actions through the Windows backend. Wine only pretends to some of them: the input
// block and the workstation lock fail, the monitor broadcast does nothing. The program must go on
// with its schedule whatever the system answers.
#include "TaviFrm.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>
#include <windows.h>

namespace {

TEST(RestActions, AnswerWithoutHanging) {
    // Whatever the answer, each call returns; a refusal sets the reason.
    if (!platform::BlockInput(true)) {
        EXPECT_NE(platform::GetLastError(), 0u);
    }
    platform::BlockInput(false);
    platform::SetMonitorPower(2);
    platform::SetMonitorPower(-1);
    platform::LockWorkStationFn lockWorkStation = platform::FindLockWorkStation();
    ASSERT_NE(lockWorkStation, nullptr);
    if (!lockWorkStation()) {
        EXPECT_NE(platform::GetLastError(), 0u);
    }
}

TEST(SystemVersion, IsAnNtSystemNewerThanNt4) {
    platform::OsVersion version = platform::QueryOsVersion();
    EXPECT_TRUE(version.isNt);
    EXPECT_GT(version.major, 4u);
}

// The main window with the Windows backend and a registry without settings.
class RestWithWindowsBackend : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
        frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Show(true);
        frame->LoadAndApplySettings();
    }

    void TearDown() override {
        delete frame;
        wxTheApp->ProcessIdle();
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
    }

    void Tick(int count) {
        wxTimerEvent event(*frame->timerUpdateControls);
        for (int i = 0; i < count; ++i)
            frame->timerUpdateControlsTimer(event);
    }

    static void Check(wxCheckBox* box, bool checked) {
        box->SetValue(checked);
    }

    TaviFrm* frame = nullptr;
};

TEST_F(RestWithWindowsBackend, RestWithEveryActionRunsItsCourse) {
    wxCommandEvent blank;
    Check(frame->cbSmartControl, false);
    frame->cbSmartControlClick(blank);
    Check(frame->cbLock, true);
    frame->cbLockClick(blank);
    Check(frame->cbCtrlAltDel, false);
    Check(frame->cbMonitor, true);
    ASSERT_TRUE(frame->cbWSLock->IsEnabled()) << "the lock function is there";
    Check(frame->cbWSLock, true);
    frame->spinWorkLength->SetValue(1);
    frame->spinBreakLength->SetValue(1);
    frame->btnApplyClick(blank);

    Tick(60);
    EXPECT_TRUE(frame->isResting);
    EXPECT_FALSE(frame->isWorking);
    EXPECT_NE(frame->restDlg, nullptr);

    Tick(60);
    EXPECT_FALSE(frame->isResting);
    EXPECT_TRUE(frame->isWorking);
    EXPECT_EQ(frame->restDlg, nullptr);
    EXPECT_EQ(frame->workTimeLeft, 59);

    // The settings reached the registry on Apply.
    int32_t locked = 0;
    ASSERT_TRUE(platform::ReadIntSetting("LockKeyboardAndMouse", locked));
    EXPECT_EQ(locked, 1);
}

} // namespace
