// The main window in a Wayland session: smart time control on the compositor's idle time, and
// the keyboard and mouse lock, which cannot hold there, off.
#include "IdleHook.h"
#include "support/FrameFixture.h"

#include <wx/checkbox.h>
#include <wx/spinctrl.h>

namespace {

namespace fake = platform::fake;

constexpr uint32_t kMinute = 60000;

class WaylandSessionFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        fake::Set().waylandSession = true;
        fake::Set().inputBlockAvailable = false;
    }

    static void SetTime(uint32_t now) { fake::Set().tickCount = now; }
};

TEST_F(WaylandSessionFrameTest, TheCompositorsIdleTimeAloneTracksTheUser) {
    // From a point far from the wrap of the millisecond count and from one just before it.
    for (uint32_t t0 : {10 * kMinute, 0xFFFFFFFFu - 3 * kMinute}) {
        SetTime(t0);
        TaviFrm& f = StartFrame();
        ASSERT_NE(f.idleTracker, nullptr);
        EXPECT_TRUE(fake::IsIdleTimeHookInstalled());
        EXPECT_FALSE(fake::IsKeyboardHookInstalled());
        EXPECT_FALSE(fake::IsMouseHookInstalled());
        f.spinBreakLength->SetValue(10);
        f.spinWorkLength->SetValue(45);
        Click(&TaviFrm::btnApplyClick, f);

        // Input from before the count started does not move the last input back.
        SetTime(t0 + 1000);
        fake::FireIdleTime(5000);
        EXPECT_EQ(UserIdleTracker::g_dwLastTick, t0);
        // The last input is now minus the compositor's idle time: every input counts.
        SetTime(t0 + 4 * kMinute);
        fake::FireIdleTime(0);
        EXPECT_EQ(UserIdleTracker::g_dwLastTick, t0 + 4 * kMinute);
        SetTime(t0 + 14 * kMinute);
        fake::FireIdleTime(1000);
        EXPECT_EQ(UserIdleTracker::g_dwLastTick, t0 + 14 * kMinute - 1000);
        fake::FireIdleTime(1000, 1); // not an action
        EXPECT_EQ(UserIdleTracker::g_dwLastTick, t0 + 14 * kMinute - 1000);

        SetTime(t0 + 24 * kMinute - 1000);
        Tick();
        EXPECT_FALSE(f.isWorking) << "ten minutes idle stop the working period";
        SetTime(t0 + 30 * kMinute);
        fake::FireIdleTime(0);
        Tick();
        EXPECT_TRUE(f.isWorking) << "the user's return starts a new one";

        Calls().clear();
        DestroyFrame();
        EXPECT_EQ(Calls(), (std::vector<std::string>{"RemoveHook(idle time)"}));
    }
}

// The box comes once the settings are all loaded; what the program cleared for want of the
// service is not saved as the user's choice, which holds where the service is there.
TEST_F(WaylandSessionFrameTest, WithoutAnIdleTimeSmartTimeControlIsSwitchedOffWithTheMessage) {
    ASSERT_TRUE(platform::WriteIntSetting("MinimizeOnRun", 1));
    fake::Set().idleTimeHookResult = false;
    fake::Set().hookError = 259;
    TaviFrm& f = ConstructFrame();
    bool loadedBeforeTheBox = false;
    fake::Set().onMessageBox = [&] { loadedBeforeTheBox = f.cbMinimize->GetValue(); };
    f.LoadAndApplySettings();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "InstallIdleTimeHook",
                           "MessageBox(Cannot initialize keyboard and mouse hooks. Smart cotrol "
                           "function will be disabled.\nError code 259|Please note...)"}));
    EXPECT_TRUE(loadedBeforeTheBox);
    EXPECT_FALSE(f.cbSmartControl->GetValue());
    EXPECT_EQ(f.idleTracker, nullptr);

    Click(&TaviFrm::btnApplyClick, f);
    f.SaveSettings();
    int32_t stored = 0;
    ASSERT_TRUE(platform::ReadIntSetting("SmartTimeControl", stored));
    EXPECT_EQ(stored, 1);

    // Once the user has the box in hand again, the user's own choice is saved.
    fake::Set().idleTimeHookResult = true;
    f.cbSmartControl->SetValue(true);
    Click(&TaviFrm::cbSmartControlClick, f);
    f.cbSmartControl->SetValue(false);
    Click(&TaviFrm::cbSmartControlClick, f);
    f.SaveSettings();
    ASSERT_TRUE(platform::ReadIntSetting("SmartTimeControl", stored));
    EXPECT_EQ(stored, 0);
}

// The compositor's services answer after the start; where none does, the box comes then, and the
// schedule goes on without the tracker.
TEST_F(WaylandSessionFrameTest, AnIdleTimeThatFailsLaterSwitchesSmartTimeControlOff) {
    TaviFrm& f = StartFrame();
    ASSERT_NE(f.idleTracker, nullptr);
    fake::FailIdleTimeHook(259);
    EXPECT_NE(f.idleTracker, nullptr) << "dealt with after the report";
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "RemoveHook(idle time)",
                           "MessageBox(Cannot initialize keyboard and mouse hooks. Smart cotrol "
                           "function will be disabled.\nError code 259|Please note...)"}));
    EXPECT_FALSE(f.cbSmartControl->GetValue());
    EXPECT_EQ(f.idleTracker, nullptr);
    EXPECT_TRUE(f.timerUpdateControls->IsRunning());
}

TEST_F(WaylandSessionFrameTest, TheLockIsOffAndNoRestTriesIt) {
    ASSERT_TRUE(platform::WriteIntSetting("LockKeyboardAndMouse", 1));
    ASSERT_TRUE(platform::WriteIntSetting("AllowUnlock", 0));
    TaviFrm& f = StartFrame();
    EXPECT_FALSE(f.cbLock->IsEnabled());
    EXPECT_FALSE(f.cbCtrlAltDel->IsEnabled());
    EXPECT_TRUE(f.cbLock->GetValue()) << "the user's choice stays for an X11 session";

    f.cbMonitor->SetValue(false);
    f.StartRest();
    Tick(3);
    f.StopRest();
    for (const std::string& call : Calls())
        EXPECT_EQ(call.find("BlockInput"), std::string::npos) << call;

    Click(&TaviFrm::btnApplyClick, f);
    f.SaveSettings();
    int32_t stored = 0;
    ASSERT_TRUE(platform::ReadIntSetting("LockKeyboardAndMouse", stored));
    EXPECT_EQ(stored, 1);
}

} // namespace
