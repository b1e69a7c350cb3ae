// The Wayland backend against real compositors, started headless by the tests: the user's idle
// time from their idle protocols (GNOME's: its idle monitor), and the outputs switched off and on
// where they offer it. Each compositor is started once for its group of checks.
#include "RealCompositor.h"
#include "IdleHook.h"
#include "KWinPointer.h"
#include "platform/linux/LinuxPlatform.h"
#include "MonitorPowerAnswers.h"
#include "platform/Platform.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using namespace test_support;

// How long a pause must last before the compositor reports it, outside these tests.
constexpr unsigned kPauseMs = 10000;

// Runs the main loop for a while.
void RunFor(unsigned milliseconds) {
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    RunUntil([&] { return Clock::now() >= end; });
}

// The session variables pointed at the compositor, and at a bus with no service of the
// desktop's on it (or the compositor's own); put back afterwards.
class CompositorSession : public ::testing::Test {
protected:
    template <typename Compositor>
    static void Start(std::unique_ptr<Compositor>& compositor, std::string& failure,
                      const std::function<std::unique_ptr<Compositor>()>& start) {
        try {
            compositor = start();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }

    void UseSession(const RealCompositor& compositor) { UseSession(compositor, bus.address); }

    void UseSession(const RealCompositor& compositor, const std::string& busAddress) {
        for (const char* name :
             {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* old = getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("WAYLAND_DISPLAY", compositor.socket.c_str(), 1);
        unsetenv("XDG_SESSION_TYPE");
        setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    }

    void TearDown() override {
        tracker.reset();
        platform::SetInputHookRest(kPauseMs);
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    uint32_t IdleMilliseconds() { return platform::GetTickCount() - tracker->GetLastTickCount(); }

    // The tracker sees a pause once it has lasted a moment, and input ending it, and input that
    // goes on without a pause counts all along.
    void ExpectPauseAndInputSeen(const std::function<void()>& typeAKey) {
        // The compositor reports pauses of a second, not of the program's ten.
        platform::SetInputHookRest(1000);
        tracker = std::make_unique<UserIdleTracker>(nullptr);
        ASSERT_TRUE(tracker->Init()) << "error " << platform::GetLastError();
        ASSERT_TRUE(RunUntil([&] { return IdleMilliseconds() >= 3000; }))
            << "no pause seen: idle " << IdleMilliseconds() << " ms";
        typeAKey();
        ASSERT_TRUE(RunUntil([&] { return IdleMilliseconds() < 1000; }))
            << "the input went unseen: idle " << IdleMilliseconds() << " ms";
        for (int key = 0; key < 10; ++key) {
            typeAKey();
            RunFor(300);
            EXPECT_LT(IdleMilliseconds(), 1500u) << "continued input, key " << key;
        }
    }

    PrivateBus bus;
    std::unique_ptr<UserIdleTracker> tracker;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Sway, headless, with two outputs.
class SwaySession : public CompositorSession {
protected:
    static void SetUpTestSuite() {
        Start<SwayCompositor>(sway, failure, [] {
            return std::make_unique<SwayCompositor>("xwayland disable\n", 2);
        });
    }
    static void TearDownTestSuite() { sway.reset(); }

    void SetUp() override {
        ASSERT_NE(sway, nullptr) << failure;
        UseSession(*sway->compositor);
    }

    // The outputs' power as sway tells it ("true" for on), one word for each.
    Strings OutputPower() {
        std::string outputs = sway->Message({"-t", "get_outputs"});
        const std::string key = "\"dpms\": ";
        Strings power;
        for (size_t at = outputs.find(key); at != std::string::npos;
             at = outputs.find(key, at + 1)) {
            size_t start = at + key.size();
            power.push_back(outputs.substr(start, outputs.find_first_of(",\n}", start) - start));
        }
        return power;
    }

    Strings PowerAskedFor() { return sway->PowerAskedFor(); }

    static std::unique_ptr<SwayCompositor> sway;
    static std::string failure;
};
std::unique_ptr<SwayCompositor> SwaySession::sway;
std::string SwaySession::failure;

TEST_F(SwaySession, APauseAndInputAreSeenThroughTheIdleProtocol) {
    ExpectPauseAndInputSeen([&] { sway->TypeKey(); });
}

TEST_F(SwaySession, EveryOutputIsSwitchedOffForTheRestAndBackOn) {
    const Strings on{"true", "true"};
    ASSERT_EQ(OutputPower(), on) << sway->compositor->Log();
    ASSERT_TRUE(ProbedMonitorPower());
    PowerAskedFor();
    platform::SetMonitorPower(2);
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 off", "HEADLESS-2 off"}));
    platform::SetMonitorPower(-1);
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 on", "HEADLESS-2 on"}));
    platform::RestoreMonitorPower();
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), Strings{}) << "nothing to put back";

    // A quit during the rest.
    platform::SetMonitorPower(2);
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 off", "HEADLESS-2 off"}));
    platform::RestoreMonitorPower();
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 on", "HEADLESS-2 on"}));
    EXPECT_EQ(OutputPower(), on);

    // The rest's end switches the monitor on and at once puts back whatever else the rest
    // switched off: each output is asked once.
    platform::SetMonitorPower(2);
    SettleMonitorPower();
    PowerAskedFor();
    platform::SetMonitorPower(-1);
    platform::RestoreMonitorPower();
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 on", "HEADLESS-2 on"}));

    // A rest that ends before the display configuration's answer to its start has come (here:
    // that there is none) leaves the outputs on.
    platform::SetMonitorPower(2);
    platform::SetMonitorPower(-1);
    SettleMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 on", "HEADLESS-2 on"}));
    EXPECT_EQ(OutputPower(), on);
}

// Sway's list of windows: a native Wayland window that has the focus in full screen counts, by
// its application id, and no longer once it leaves full screen or another workspace has the
// focus. The windows are a program of the tests' own, run by sway.
TEST_F(SwaySession, AFocusedFullScreenWindowIsSeenInTheListOfWindows) {
    ScopedEnvironment settings("GSETTINGS_BACKEND", "memory");
    auto run = [&](const std::string& window, const char* option) {
        sway->Message({"exec", "env NO_AT_BRIDGE=1 GDK_BACKEND=wayland GSETTINGS_BACKEND=memory "
                               "/usr/bin/python3 " PAUSEWELL_LINUX_TEST_DIR
                               "/full_screen_window.py " +
                                   window + " " + option});
    };
    auto fullScreen = [] { return platform::QueryBusiness().fullScreen; };
    platform::ListenForBusiness(true);
    run("presenter", "fullscreen");
    ASSERT_TRUE(RunUntil(fullScreen)) << sway->compositor->Log();
    EXPECT_EQ(platform::QueryBusiness().fullScreenProgram, "presenter");

    sway->Message({"[app_id=presenter]", "fullscreen", "disable"});
    EXPECT_TRUE(RunUntil([&] { return !fullScreen(); })) << "out of full screen";
    sway->Message({"[app_id=presenter]", "fullscreen", "enable"});
    EXPECT_TRUE(RunUntil(fullScreen));

    sway->Message({"workspace", "2"});
    run("notes", "");
    EXPECT_TRUE(RunUntil([&] { return !fullScreen(); })) << "the focus elsewhere";
    sway->Message({"workspace", "1"});
    EXPECT_TRUE(RunUntil(fullScreen)) << "the focus back";
    platform::ListenForBusiness(false);
}

// KWin 5.27, with its virtual backend: the standard idle protocol, and KWin's own for monitor
// power (org_kde_kwin_dpms).
class KWinSession : public CompositorSession {
protected:
    static void SetUpTestSuite() {
        Start<KWinCompositor>(
            kwin, failure, [] { return std::make_unique<KWinCompositor>(Strings{}, Strings{}); });
    }
    static void TearDownTestSuite() { kwin.reset(); }

    void SetUp() override {
        ASSERT_NE(kwin, nullptr) << failure;
        UseSession(*kwin->compositor);
    }

    static std::unique_ptr<KWinCompositor> kwin;
    static std::string failure;
};
std::unique_ptr<KWinCompositor> KWinSession::kwin;
std::string KWinSession::failure;

TEST_F(KWinSession, APauseAndInputAreSeenThroughTheIdleProtocol) {
    KWinPointer pointer;
    ExpectPauseAndInputSeen([&] { pointer.Move(); });
}

// KWin offers its DPMS protocol to every client, but reports that its virtual output has no
// power control (so do the outputs of its nested X11 backend): the option stays off, saying so.
// The switching itself is tested against a stand-in (CompositorIdleTest).
TEST_F(KWinSession, ItsVirtualOutputsHaveNoPowerControl) {
    EXPECT_FALSE(ProbedMonitorPower());
    EXPECT_EQ(platform::WhyUnavailable(platform::RestAction::MonitorPower),
              "the compositor reports that none of its screens has power control (DPMS)");
}

// GNOME's mutter 43 without XWayland, on a bus of its own.
class MutterSession : public CompositorSession {
protected:
    static void SetUpTestSuite() {
        Start<MutterCompositor>(
            mutter, failure, [] { return std::make_unique<MutterCompositor>(false, Strings{}); });
    }
    static void TearDownTestSuite() { mutter.reset(); }

    void SetUp() override {
        ASSERT_NE(mutter, nullptr) << failure;
        UseSession(*mutter->compositor, mutter->BusAddress());
    }

    static std::unique_ptr<MutterCompositor> mutter;
    static std::string failure;
};
std::unique_ptr<MutterCompositor> MutterSession::mutter;
std::string MutterSession::failure;

TEST_F(MutterSession, APauseAndInputAreSeenThroughTheIdleMonitor) {
    ExpectPauseAndInputSeen([&] { mutter->PressKey(); });
}

TEST_F(MutterSession, TheMonitorGoesIntoPowerSavingForTheRestAndComesBack) {
    ASSERT_EQ(mutter->PowerSaveMode(), 0) << mutter->compositor->Log();
    ASSERT_TRUE(ProbedMonitorPower());
    platform::SetMonitorPower(2);
    SettleMonitorPower();
    EXPECT_EQ(mutter->PowerSaveMode(), 3);
    platform::SetMonitorPower(-1);
    SettleMonitorPower();
    EXPECT_EQ(mutter->PowerSaveMode(), 0);

    // A quit during the rest.
    platform::SetMonitorPower(2);
    SettleMonitorPower();
    ASSERT_EQ(mutter->PowerSaveMode(), 3);
    platform::RestoreMonitorPower();
    SettleMonitorPower();
    EXPECT_EQ(mutter->PowerSaveMode(), 0);
}

} // namespace
