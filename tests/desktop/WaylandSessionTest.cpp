// The main window in a Wayland session (the session variables set as the desktop would), with a
// stand-in compositor on the test's own session bus: the lock of keyboard and mouse off, and the
// monitor switched through the compositor where it can be.
#include "DesktopSupport.h"
#include "RestTimeDlg.h"
#include "TaviFrm.h"
#include "platform/Platform.h"
#include "support/ScratchConfigFolder.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include <X11/Xlib.h>

namespace {

class WaylandDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        // The stored choices of an X11 session: the lock on, smart time control off.
        ASSERT_TRUE(platform::WriteIntSetting("LockKeyboardAndMouse", 1));
        ASSERT_TRUE(platform::WriteIntSetting("AllowUnlock", 0));
        ASSERT_TRUE(platform::WriteIntSetting("SmartTimeControl", 0));
        ASSERT_TRUE(platform::WriteIntSetting("TurnOffMonitor", 1));
        // A notification area, so that the tray icon finds its place without a message.
        trayHost = StartTrayHost();
    }

    void TearDown() override {
        delete frame;
        wxTheApp->ProcessIdle();
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
    }

    void StartCompositor(const std::vector<std::string>& services) {
        std::vector<std::string> arguments{"/usr/bin/python3",
                                           TestFile("../linux/fake_compositor.py"),
                                           getenv("DBUS_SESSION_BUS_ADDRESS")};
        arguments.insert(arguments.end(), services.begin(), services.end());
        compositor = std::make_unique<ChildProcess>(arguments);
        ASSERT_EQ(compositor->ReadLine(), "ready");
    }

    TaviFrm& StartFrame() {
        frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Show(true);
        frame->LoadAndApplySettings();
        return *frame;
    }

    // Whether another X client can take the keyboard: no block holds it.
    static bool KeyboardIsFree() {
        Display* display = XOpenDisplay(nullptr);
        bool grabbed = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime) == GrabSuccess;
        XCloseDisplay(display);
        return grabbed;
    }

    TaviFrm* frame = nullptr;
    std::unique_ptr<ChildProcess> trayHost;
    std::unique_ptr<ChildProcess> compositor;
    ScratchConfigFolder scratchFolder;
};

TEST_F(WaylandDesktopTest, TheLockIsOffAndTheMonitorGoesThroughTheCompositor) {
    StartCompositor({"idle-monitor", "display-config"});
    TaviFrm& f = StartFrame();
    EXPECT_FALSE(f.cbLock->IsEnabled());
    EXPECT_FALSE(f.cbCtrlAltDel->IsEnabled());
    EXPECT_TRUE(f.cbLock->GetValue());
    ASSERT_TRUE(f.cbMonitor->IsEnabled());
    ASSERT_TRUE(f.cbMonitor->GetValue());

    f.StopPeriod(); // as the scheduler does at the end of a working period
    f.StartRest();
    // The monitor goes off half a second into the rest, while the program runs on.
    const auto restStart = std::chrono::steady_clock::now();
    WaitFor([&] { return std::chrono::steady_clock::now() - restStart > std::chrono::seconds(1); });
    EXPECT_EQ(compositor->ReadLine(), "PowerSaveMode 3");
    ASSERT_NE(f.restDlg, nullptr);
    EXPECT_TRUE(f.restDlg->FindWindow("btnMonitorOff")->IsEnabled());
    wxTimerEvent tick(*f.timerUpdateControls);
    f.timerUpdateControlsTimer(tick);
    EXPECT_TRUE(KeyboardIsFree()) << "no rest tries the block";
    f.StopRest();
    EXPECT_EQ(compositor->ReadLine(), "PowerSaveMode 0");
}

TEST_F(WaylandDesktopTest, WithoutTheDisplayConfigurationTheMonitorOptionsAreOff) {
    TaviFrm& f = StartFrame();
    EXPECT_FALSE(f.cbLock->IsEnabled());
    EXPECT_TRUE(WaitFor([&] { return !f.cbMonitor->IsEnabled(); }))
        << "once the compositor has said that it cannot switch the monitor";
    f.StartRest();
    ASSERT_NE(f.restDlg, nullptr);
    EXPECT_FALSE(f.restDlg->FindWindow("btnMonitorOff")->IsEnabled());
    f.StopRest();
}

} // namespace
