// The Wayland backend against real compositors, started headless by the tests: the user's idle
// time from their idle protocols, and the outputs switched off and on where they offer it. Each
// compositor is started once for its group of checks.
#include "RealCompositor.h"
#include "IdleHook.h"
#include "platform/linux/Wayland.h"
#include "platform/Platform.h"

#include "fake-input-client-protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace test_support;

bool RunUntil(const std::function<bool()>& condition) {
    auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

// Runs the main loop for a while.
void RunFor(unsigned milliseconds) {
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    RunUntil([&] { return Clock::now() >= end; });
}

// The session variables pointed at the compositor, and at a bus with no service of the
// desktop's on it; put back afterwards.
class CompositorSession : public ::testing::Test {
protected:
    static void Start(std::unique_ptr<RealCompositor>& compositor, std::string& failure,
                      const std::function<std::unique_ptr<RealCompositor>()>& start) {
        try {
            compositor = start();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }

    void UseSession(const RealCompositor& compositor) {
        for (const char* name :
             {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* old = getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("WAYLAND_DISPLAY", compositor.socket.c_str(), 1);
        unsetenv("XDG_SESSION_TYPE");
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    }

    void TearDown() override {
        tracker.reset();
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

// Sway 1.7 (wlroots 0.15), headless, with two outputs: KWin's idle protocol and the output
// power protocol of wlroots.
class SwaySession : public CompositorSession {
protected:
    static void SetUpTestSuite() {
        Start(sway, failure, [] {
            char* scratch = g_dir_make_tmp("pausewell-sway-config-XXXXXX", nullptr);
            configFolder = scratch;
            g_free(scratch);
            g_chmod(configFolder.c_str(), 0755);
            std::string config = configFolder + "/config";
            g_file_set_contents(config.c_str(), "xwayland disable\n", -1, nullptr);
            g_chmod(config.c_str(), 0644);
            return std::make_unique<RealCompositor>(
                Strings{"sway", "--debug", "-c", config},
                Strings{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                        "WLR_HEADLESS_OUTPUTS=2"},
                "wayland-", true);
        });
    }
    static void TearDownTestSuite() {
        sway.reset();
        std::string config = configFolder + "/config";
        g_remove(config.c_str());
        g_rmdir(configFolder.c_str());
    }

    void SetUp() override {
        ASSERT_NE(sway, nullptr) << failure;
        UseSession(*sway);
    }

    // The outputs' power as sway tells it ("true" for on), one word for each.
    Strings OutputPower() {
        std::string outputs =
            sway->Run({"swaymsg", "-r", "-s", sway->FindInRuntimeDir("sway-ipc.", ".sock"), "-t",
                       "get_outputs"});
        const std::string key = "\"dpms\": ";
        Strings power;
        for (size_t at = outputs.find(key); at != std::string::npos;
             at = outputs.find(key, at + 1)) {
            size_t start = at + key.size();
            power.push_back(outputs.substr(start, outputs.find_first_of(",\n}", start) - start));
        }
        return power;
    }

    // The power that sway was asked for since the last call, by output, as its log tells: its
    // headless backend cannot really switch an output off (nor can sway's own "output * dpms
    // off" there), so the outputs stay on whatever is asked.
    Strings PowerAskedFor() {
        std::string log = sway->Log();
        Strings asked;
        const std::string key = "Config stored for output ";
        for (size_t at = log.find(key, logRead); at != std::string::npos;
             at = log.find(key, at + 1)) {
            size_t line = log.find('\n', at);
            std::string entry = log.substr(at + key.size(), line - at - key.size());
            std::string output = entry.substr(0, entry.find(' '));
            size_t dpms = entry.find("(dpms ");
            if (dpms != std::string::npos)
                asked.push_back(output +
                                (entry.compare(dpms, 8, "(dpms 2)") == 0 ? " off" : " on"));
        }
        logRead = log.size();
        std::sort(asked.begin(), asked.end());
        return asked;
    }

    size_t logRead = 0;

    static std::unique_ptr<RealCompositor> sway;
    static std::string failure;
    static std::string configFolder;
};
std::unique_ptr<RealCompositor> SwaySession::sway;
std::string SwaySession::failure;
std::string SwaySession::configFolder;

TEST_F(SwaySession, APauseAndInputAreSeenThroughTheIdleProtocol) {
    ExpectPauseAndInputSeen([&] { sway->Run({"wtype", "a"}); });
}

TEST_F(SwaySession, EveryOutputIsSwitchedOffForTheRestAndBackOn) {
    const Strings on{"true", "true"};
    ASSERT_EQ(OutputPower(), on) << sway->Log();
    ASSERT_TRUE(platform::IsMonitorPowerAvailable());
    PowerAskedFor();
    platform::SetMonitorPower(2);
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 off", "HEADLESS-2 off"}));
    platform::SetMonitorPower(-1);
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 on", "HEADLESS-2 on"}));
    platform::RestoreMonitorPower();
    EXPECT_EQ(PowerAskedFor(), Strings{}) << "nothing to put back";

    // A quit during the rest.
    platform::SetMonitorPower(2);
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 off", "HEADLESS-2 off"}));
    platform::RestoreMonitorPower();
    EXPECT_EQ(PowerAskedFor(), (Strings{"HEADLESS-1 on", "HEADLESS-2 on"}));
    EXPECT_EQ(OutputPower(), on);
}

// KWin 5.27, with its virtual backend: the standard idle protocol, and KWin's own for monitor
// power (org_kde_kwin_dpms).
class KWinSession : public CompositorSession {
protected:
    static void SetUpTestSuite() {
        Start(kwin, failure, [] {
            // The installed program file carries a file capability that this container refuses
            // to run; a plain copy runs. KWin finds its own parts by the name it was started by.
            char* scratch = g_dir_make_tmp("pausewell-kwin-XXXXXX", nullptr);
            programFolder = scratch;
            g_free(scratch);
            std::string program = programFolder + "/kwin_wayland";
            std::filesystem::copy_file("/usr/bin/kwin_wayland", program);
            return std::make_unique<RealCompositor>(
                Strings{program, "--virtual", "--socket", "pausewell-kwin"},
                Strings{"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"}, "pausewell-kwin", false);
        });
    }
    static void TearDownTestSuite() {
        kwin.reset();
        std::filesystem::remove_all(programFolder);
    }

    void SetUp() override {
        ASSERT_NE(kwin, nullptr) << failure;
        UseSession(*kwin);
    }

    static std::unique_ptr<RealCompositor> kwin;
    static std::string failure;
    static std::string programFolder;
};
std::unique_ptr<RealCompositor> KWinSession::kwin;
std::string KWinSession::failure;
std::string KWinSession::programFolder;

// Moves KWin's pointer to and fro, as a user's mouse would.
class KWinPointer {
public:
    KWinPointer() : connection(platform::WaylandConnection::Open()) {
        if (connection == nullptr)
            throw std::runtime_error("no connection to KWin");
        input = connection->Bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, 1);
        if (input == nullptr)
            throw std::runtime_error("KWin offers no fake input");
        org_kde_kwin_fake_input_authenticate(input.get(), "Pausewell tests", "user input");
    }

    void Move() {
        step = -step;
        org_kde_kwin_fake_input_pointer_motion(input.get(), wl_fixed_from_int(step),
                                               wl_fixed_from_int(step));
        if (!connection->RoundTrip())
            throw std::runtime_error("KWin has gone");
    }

private:
    std::unique_ptr<platform::WaylandConnection> connection;
    platform::WaylandObject<org_kde_kwin_fake_input> input;
    int step = 20;
};

TEST_F(KWinSession, APauseAndInputAreSeenThroughTheIdleProtocol) {
    KWinPointer pointer;
    ExpectPauseAndInputSeen([&] { pointer.Move(); });
}

// KWin offers its DPMS protocol to every client, but reports that its virtual output has no
// power control (so do the outputs of its nested X11 backend): the option stays off, saying so.
// The switching itself is tested against a stand-in (CompositorIdleTest).
TEST_F(KWinSession, ItsVirtualOutputsHaveNoPowerControl) {
    EXPECT_FALSE(platform::IsMonitorPowerAvailable());
    EXPECT_EQ(platform::WhyUnavailable(platform::RestAction::MonitorPower),
              "the compositor reports that none of its screens has power control (DPMS)");
}

} // namespace
