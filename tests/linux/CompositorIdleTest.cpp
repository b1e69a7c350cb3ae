// A Wayland session against stand-in compositor services on a private session bus: the user's
// idle time from the first service that tells it, and the monitor switched through the
// compositor (GNOME's display configuration, or KWin's DPMS protocol on a stand-in compositor).
#include "IdleHook.h"
#include "MonitorPowerAnswers.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace test_support;

// The environment variables that make a session a Wayland one, where its compositor is, and the
// session bus.
const char* const kSessionVariables[] = {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR",
                                         "DBUS_SESSION_BUS_ADDRESS"};

class FakeCompositor {
public:
    FakeCompositor(const std::string& address, const Strings& services) : address(address) {
        Strings arguments{"/usr/bin/python3", PAUSEWELL_LINUX_TEST_DIR "/fake_compositor.py",
                          address};
        arguments.insert(arguments.end(), services.begin(), services.end());
        process = std::make_unique<ChildProcess>(arguments);
        if (process->ReadLine(Clock::now() + kPatience) != "ready")
            throw std::runtime_error("the fake compositor did not start");
    }

    // The user's idle time as the compositor sees it from now on.
    void SetIdleTime(uint32_t milliseconds) {
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(bus, nullptr);
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "test.FakeCompositor", "/", "test.FakeCompositor",
                                        "SetIdleTime", g_variant_new("(u)", milliseconds), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_NE(reply, nullptr);
        if (reply != nullptr)
            g_variant_unref(reply);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }

    // The calls made to the services so far, kept across the questions.
    const Strings& Calls() {
        for (std::string& line : process->LinesSoFar())
            calls.push_back(std::move(line));
        return calls;
    }

    bool WasCalled(const std::string& call) {
        const Strings& all = Calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    size_t CountOf(const std::string& call) {
        const Strings& all = Calls();
        return static_cast<size_t>(std::count(all.begin(), all.end(), call));
    }

private:
    std::string address;
    std::unique_ptr<ChildProcess> process;
    Strings calls;
};

// A Wayland compositor with KWin's DPMS protocol on outputs described as the stand-in takes them
// ("on", "off", "none"), in a runtime folder of its own that the session variables point to.
class FakeDpmsCompositor {
public:
    explicit FakeDpmsCompositor(const Strings& outputs) {
        char* made = g_dir_make_tmp("pausewell-dpms-XXXXXX", nullptr);
        if (made == nullptr)
            throw std::runtime_error("no runtime folder");
        runtimeDir = made;
        g_free(made);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "pausewell-dpms", 1);
        Strings arguments{PAUSEWELL_FAKE_DPMS_COMPOSITOR};
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        process = std::make_unique<ChildProcess>(arguments);
        if (process->ReadLine(Clock::now() + kPatience) != "ready")
            throw std::runtime_error("the fake DPMS compositor did not start");
    }
    ~FakeDpmsCompositor() {
        process.reset();
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir, ignored);
    }
    FakeDpmsCompositor(const FakeDpmsCompositor&) = delete;
    FakeDpmsCompositor& operator=(const FakeDpmsCompositor&) = delete;

    // The modes asked for since the last call ("output 1 off").
    Strings Asked() { return process->LinesSoFar(); }

private:
    std::string runtimeDir;
    std::unique_ptr<ChildProcess> process;
};

void RunFor(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    RunUntil([&] { return Clock::now() >= end; });
}

// A Wayland socket in a runtime folder of its own, which the session variables point to, where
// a connection is taken in but never answered, as by a compositor that hangs.
class SilentCompositor {
public:
    SilentCompositor() : runtimeDir(MakeScratchFolder("pausewell-silent-XXXXXX")) {
        listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runtimeDir + "/silent-0";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (listening < 0 ||
            bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listening, 8) != 0)
            throw std::runtime_error("no silent socket");
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "silent-0", 1);
    }
    ~SilentCompositor() {
        close(listening);
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir, ignored);
    }
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

private:
    std::string runtimeDir;
    int listening = -1;
};

class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kSessionVariables) {
            const char* old = getenv(name);
            savedEnvironment.emplace_back(name,
                                          old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        // No compositor answers there: only the stand-in services on the bus.
        setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
        unsetenv("XDG_SESSION_TYPE");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    }

    void TearDown() override {
        tracker.reset();
        compositor.reset();
        for (const auto& [name, value] : savedEnvironment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    FakeCompositor& Start(const Strings& services) {
        compositor.reset(); // its names are free again
        compositor = std::make_unique<FakeCompositor>(bus.address, services);
        return *compositor;
    }

    // A tracker whose count started ten minutes ago, so that whatever the compositor reports
    // since is later.
    void StartTracker() {
        tracker = std::make_unique<UserIdleTracker>(nullptr);
        ASSERT_TRUE(tracker->Init());
        UserIdleTracker::g_dwLastTick = platform::GetTickCount() - 600000;
    }

    // Expects the last input to be the given idle time before a moment between the two ticks.
    void ExpectLastInput(uint32_t idleMilliseconds, uint32_t before, uint32_t after) {
        uint32_t lastInput = tracker->GetLastTickCount();
        EXPECT_GE(static_cast<int32_t>(lastInput - (before - idleMilliseconds)), 0);
        EXPECT_LE(static_cast<int32_t>(lastInput - (after - idleMilliseconds)), 0);
    }

    PrivateBus bus;
    std::unique_ptr<FakeCompositor> compositor;
    std::unique_ptr<UserIdleTracker> tracker;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment;
};

TEST_F(WaylandSessionTest, TheSessionVariablesTellAWaylandSession) {
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    const Case cases[] = {
        {"wayland-0", nullptr, true}, {nullptr, "wayland", true}, {"", "x11", false},
        {nullptr, "x11", false},      {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        for (auto [name, value] : {std::pair{"WAYLAND_DISPLAY", c.waylandDisplay},
                                   std::pair{"XDG_SESSION_TYPE", c.sessionType}}) {
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        EXPECT_EQ(platform::IsWaylandSession(), c.wayland)
            << (c.waylandDisplay ? c.waylandDisplay : "-") << " "
            << (c.sessionType ? c.sessionType : "-");
        EXPECT_EQ(platform::IsInputBlockAvailable(), !c.wayland);
    }
}

TEST_F(WaylandSessionTest, TheIdleMonitorIsPreferredAndPolledForNothing) {
    FakeCompositor& compositor = Start({"screensaver", "idle-monitor"});
    StartTracker();
    ASSERT_TRUE(RunUntil([&] { return compositor.Calls().size() >= 2; }));
    // A screen saver's question would have come within the second.
    RunFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(compositor.Calls(), (Strings{"AddIdleWatch 10000", "AddUserActiveWatch"}));
    EXPECT_EQ(UserIdleTracker::g_hHkKeyboard, nullptr) << "no X hooks in a Wayland session";
    EXPECT_EQ(UserIdleTracker::g_hHkMouse, nullptr);
}

// The watch of the next input is asked for at each pause, so that input while the user works
// fires nothing; meanwhile a read of the time gives the most the pause since can be.
TEST_F(WaylandSessionTest, LastInputFollowsTheIdleMonitorsWatches) {
    FakeCompositor& compositor = Start({"idle-monitor"});
    StartTracker();
    ASSERT_TRUE(RunUntil([&] { return compositor.WasCalled("AddUserActiveWatch"); }));
    RunFor(std::chrono::milliseconds(100));
    const auto lastInputSet = [](uint32_t since) {
        return [since] { return UserIdleTracker::g_dwLastTick - since < 0x80000000u; };
    };

    // A pause of ten seconds fires the idle watch: the last input was ten seconds before.
    uint32_t before = platform::GetTickCount();
    compositor.SetIdleTime(60000);
    ASSERT_TRUE(RunUntil(lastInputSet(before - 10000)));
    ExpectLastInput(10000, before, platform::GetTickCount());

    // Input fires the user-active watch: the last input is now.
    before = platform::GetTickCount();
    compositor.SetIdleTime(0);
    ASSERT_TRUE(RunUntil(lastInputSet(before)));
    ExpectLastInput(0, before, platform::GetTickCount());

    // Shorter pauses, while the user works, fire nothing and ask nothing.
    compositor.SetIdleTime(5000);
    compositor.SetIdleTime(0);
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(compositor.CountOf("AddUserActiveWatch"), 1u);
    UserIdleTracker::g_dwLastTick = platform::GetTickCount() - 600000;
    before = platform::GetTickCount();
    ExpectLastInput(10000, before, platform::GetTickCount());

    // The next pause asks for the next input again.
    compositor.SetIdleTime(20000);
    ASSERT_TRUE(RunUntil([&] { return compositor.CountOf("AddUserActiveWatch") == 2; }));
    RunFor(std::chrono::milliseconds(100));
    before = platform::GetTickCount();
    compositor.SetIdleTime(5000);
    compositor.SetIdleTime(0);
    ASSERT_TRUE(RunUntil(lastInputSet(before)));
    ExpectLastInput(0, before, platform::GetTickCount());
    EXPECT_FALSE(compositor.WasCalled("GetIdletime"));
}

// An idle monitor that takes calls and never answers, then a compositor that never answers: the
// tracker starts at once, no turn of the main loop waits for them, and when the time of each is
// up the next service serves.
TEST_F(WaylandSessionTest, ServicesThatNeverAnswerHoldNothingUp) {
    FakeCompositor& compositor = Start({"idle-monitor-hung", "screensaver"});
    SilentCompositor silent;
    compositor.SetIdleTime(30000);
    const auto started = Clock::now();
    StartTracker();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
    const uint32_t stale = UserIdleTracker::g_dwLastTick;
    Clock::duration longestTurn{};
    uint32_t before = platform::GetTickCount();
    ASSERT_TRUE(RunUntil([&] { return UserIdleTracker::g_dwLastTick != stale; }, &longestTurn))
        << "the screen saver never served";
    ExpectLastInput(30000, before, platform::GetTickCount());
    EXPECT_LT(longestTurn, std::chrono::milliseconds(100));
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(5)) << "the compositor's time";
    EXPECT_EQ(compositor.Calls().front(), "AddIdleWatch 10000");
}

// KDE's screen saver answers in milliseconds, the others in the seconds the interface declares.
TEST_F(WaylandSessionTest, WithoutTheIdleMonitorTheScreenSaverIsAskedOnceASecond) {
    for (const char* service : {"screensaver", "screensaver-seconds"}) {
        SCOPED_TRACE(service);
        FakeCompositor& compositor = Start({service});
        compositor.SetIdleTime(30000);
        StartTracker();
        uint32_t before = platform::GetTickCount();
        uint32_t start = tracker->GetLastTickCount();
        ASSERT_TRUE(RunUntil([&] { return tracker->GetLastTickCount() != start; }));
        ExpectLastInput(30000, before, platform::GetTickCount());

        before = platform::GetTickCount();
        compositor.SetIdleTime(0);
        ASSERT_TRUE(RunUntil([&] { return tracker->GetLastTickCount() - before < 0x80000000u; }));
        ExpectLastInput(0, before, platform::GetTickCount());

        // Nothing is asked once the tracker has gone.
        tracker.reset();
        size_t asked = compositor.CountOf("GetSessionIdleTime");
        g_usleep(1500000);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(compositor.CountOf("GetSessionIdleTime"), asked);
    }
}

// The services answer after the tracker has started: it is told of the failure then.
TEST_F(WaylandSessionTest, WithoutAnIdleTimeTheTrackerFailsWithACode) {
    uint32_t failure = 0;
    UserIdleTracker::g_onHooksFailed = [&](uint32_t code) { failure = code; };
    const auto expectFailure = [&](const char* what) {
        SCOPED_TRACE(what);
        failure = 0;
        UserIdleTracker failing(nullptr);
        EXPECT_TRUE(failing.Init());
        ASSERT_TRUE(RunUntil([&] { return failure != 0; }));
        EXPECT_EQ(failure, platform::kInputHookNoIdleTimeService);
    };
    const std::vector<Strings> cases = {{}, {"screensaver-refuse"}, {"display-config"}};
    for (const Strings& services : cases) {
        Start(services);
        expectFailure(services.empty() ? "no service" : services.front().c_str());
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus", 1);
    expectFailure("no bus");
    UserIdleTracker::g_onHooksFailed = nullptr;
}

TEST_F(WaylandSessionTest, TheMonitorIsSwitchedThroughTheDisplayConfiguration) {
    EXPECT_FALSE(ProbedMonitorPower()) << "XWayland's DPMS does not count";
    FakeCompositor& compositor = Start({"display-config"});
    ASSERT_TRUE(ProbedMonitorPower());
    platform::SetMonitorPower(2);
    platform::SetMonitorPower(-1);
    SettleMonitorPower();
    EXPECT_EQ(compositor.Calls(), (Strings{"PowerSaveMode 3", "PowerSaveMode 0"}));
}

// KWin's outputs that can be switched are switched off for the rest; the rest's end switches every
// one on, and a quit during the rest only those switched off here. An output without DPMS (KWin's
// virtual ones) is left alone, and where none has it the option stays off with the reason.
TEST_F(WaylandSessionTest, KWinsOutputsAreSwitchedThroughItsDpmsProtocol) {
    struct Case {
        const char* name;
        Strings outputs;
        Strings switchedOff;
        Strings restored;
        Strings switchedOn; // at the rest's end, after another switch off
    };
    const Case cases[] = {
        {"every output with DPMS",
         {"on", "on"},
         {"output 1 off", "output 2 off"},
         {"output 1 on", "output 2 on"},
         {"output 1 on", "output 2 on"}},
        {"one without DPMS", {"none", "on"}, {"output 2 off"}, {"output 2 on"}, {"output 2 on"}},
        {"one the user had off",
         {"off", "on"},
         {"output 2 off"},
         {"output 2 on"},
         {"output 1 on", "output 2 on"}},
        {"none with DPMS", {"none", "none"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDpmsCompositor compositor(c.outputs);
        bool available = !c.switchedOff.empty();
        EXPECT_EQ(ProbedMonitorPower(), available);
        if (!available) {
            EXPECT_EQ(platform::WhyUnavailable(platform::RestAction::MonitorPower),
                      "the compositor reports that none of its screens has power control (DPMS)");
        }

        // A quit during the rest.
        platform::SetMonitorPower(2);
        SettleMonitorPower();
        EXPECT_EQ(compositor.Asked(), c.switchedOff);
        platform::RestoreMonitorPower();
        SettleMonitorPower();
        EXPECT_EQ(compositor.Asked(), c.restored);
        platform::RestoreMonitorPower();
        SettleMonitorPower();
        EXPECT_EQ(compositor.Asked(), Strings{}) << "nothing more to put back";

        // The rest's end.
        platform::SetMonitorPower(2);
        SettleMonitorPower();
        EXPECT_EQ(compositor.Asked(), c.switchedOff);
        platform::SetMonitorPower(-1);
        SettleMonitorPower();
        EXPECT_EQ(compositor.Asked(), c.switchedOn);
        platform::RestoreMonitorPower();
        SettleMonitorPower();
        EXPECT_EQ(compositor.Asked(), Strings{}) << "the rest's end put everything back";
    }
}

} // namespace
