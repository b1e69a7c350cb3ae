// The Wayland backend against real compositors, started headless by the tests: the user's idle
// time from their idle protocols (GNOME's: its idle monitor), and the outputs switched off and on
// where they offer it. Each compositor is started once for its group of checks.
#include "RealCompositor.h"
#include "IdleHook.h"
#include "platform/linux/Bus.h"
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
// desktop's on it (or the compositor's own); put back afterwards.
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
// power (org_kde_kwin_dpms), which the program does not use.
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

TEST_F(KWinSession, MonitorPowerIsNotOffered) {
    EXPECT_FALSE(platform::IsMonitorPowerAvailable());
}

constexpr const char* kIdleMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kDisplayConfigName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kRemoteDesktopName = "org.gnome.Mutter.RemoteDesktop";

// A connection to mutter's bus; its calls throw with the service's complaint.
class MutterClient {
public:
    explicit MutterClient(const std::string& address)
        : bus(g_dbus_connection_new_for_address_sync(
              address.c_str(),
              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, nullptr)) {
        if (bus == nullptr)
            throw std::runtime_error("no connection to mutter's bus");
    }

    platform::Reply Call(const char* name, const std::string& path, const char* interface,
                         const char* method, GVariant* parameters) {
        GError* error = nullptr;
        platform::Reply reply(g_dbus_connection_call_sync(
            bus.get(), name, path.c_str(), interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error));
        if (reply == nullptr) {
            std::string complaint = error->message;
            g_error_free(error);
            throw std::runtime_error(std::string(method) + " failed: " + complaint);
        }
        return reply;
    }

    platform::BusConnection bus;
};

// A keyboard of mutter's remote desktop: mutter counts its keys as the user's input. Its session
// ends with the object's connection.
class MutterKeyboard {
public:
    explicit MutterKeyboard(const std::string& busAddress) : client(busAddress) {
        platform::Reply created = client.Call(kRemoteDesktopName, "/org/gnome/Mutter/RemoteDesktop",
                                              kRemoteDesktopInterface, "CreateSession", nullptr);
        const gchar* path = nullptr;
        g_variant_get(created.get(), "(&o)", &path);
        session = path;
        client.Call(kRemoteDesktopName, session, kSessionInterface, "Start", nullptr);
    }

    void TypeA() {
        for (bool pressed : {true, false})
            client.Call(kRemoteDesktopName, session, kSessionInterface, "NotifyKeyboardKeycode",
                        g_variant_new("(ub)", kKeyA, gboolean{pressed}));
    }

private:
    static constexpr const char* kRemoteDesktopInterface = "org.gnome.Mutter.RemoteDesktop";
    static constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
    static constexpr guint32 kKeyA = 30; // the kernel's key code

    MutterClient client;
    std::string session;
};

// GNOME's mutter 43, headless with one virtual monitor and without XWayland, on a bus of the
// group's own where it owns its services: the idle monitor, the display configuration and the
// remote desktop, through which the tests give input that mutter counts as the user's.
class MutterSession : public CompositorSession {
protected:
    static void SetUpTestSuite() {
        Start(mutter, failure, [] {
            mutterBus = std::make_unique<PrivateBus>();
            auto started = std::make_unique<RealCompositor>(
                Strings{"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                        "1280x800", "--wayland-display", "pausewell-mutter"},
                // Neither the machine's settings nor its system services: mutter goes on
                // without them.
                Strings{"DBUS_SESSION_BUS_ADDRESS=" + mutterBus->address,
                        "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket",
                        "GSETTINGS_BACKEND=memory"},
                "pausewell-mutter", false);
            // Its services come a moment after its socket.
            MutterClient client(mutterBus->address);
            for (const char* name : {kIdleMonitorName, kDisplayConfigName, kRemoteDesktopName}) {
                auto deadline = Clock::now() + kPatience;
                while (!platform::HasOwner(client.bus.get(), name)) {
                    if (Clock::now() > deadline)
                        throw std::runtime_error(std::string("mutter did not offer ") + name +
                                                 ": " + started->Log());
                    g_usleep(50000);
                }
            }
            return started;
        });
    }
    static void TearDownTestSuite() {
        mutter.reset();
        mutterBus.reset();
    }

    void SetUp() override {
        ASSERT_NE(mutter, nullptr) << failure;
        UseSession(*mutter, mutterBus->address);
    }

    // The display configuration's power save mode: 0 on, 3 off.
    int32_t PowerSaveMode() {
        MutterClient client(mutterBus->address);
        platform::Reply reply =
            client.Call(kDisplayConfigName, "/org/gnome/Mutter/DisplayConfig",
                        "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", kDisplayConfigName, "PowerSaveMode"));
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        int32_t mode = g_variant_get_int32(value);
        g_variant_unref(value);
        return mode;
    }

    static std::unique_ptr<PrivateBus> mutterBus;
    static std::unique_ptr<RealCompositor> mutter;
    static std::string failure;
};
std::unique_ptr<PrivateBus> MutterSession::mutterBus;
std::unique_ptr<RealCompositor> MutterSession::mutter;
std::string MutterSession::failure;

TEST_F(MutterSession, APauseAndInputAreSeenThroughTheIdleMonitor) {
    MutterKeyboard keyboard(mutterBus->address);
    ExpectPauseAndInputSeen([&] { keyboard.TypeA(); });
}

TEST_F(MutterSession, TheMonitorGoesIntoPowerSavingForTheRestAndComesBack) {
    ASSERT_EQ(PowerSaveMode(), 0) << mutter->Log();
    ASSERT_TRUE(platform::IsMonitorPowerAvailable());
    platform::SetMonitorPower(2);
    EXPECT_EQ(PowerSaveMode(), 3);
    platform::SetMonitorPower(-1);
    EXPECT_EQ(PowerSaveMode(), 0);

    // A quit during the rest.
    platform::SetMonitorPower(2);
    ASSERT_EQ(PowerSaveMode(), 3);
    platform::RestoreMonitorPower();
    EXPECT_EQ(PowerSaveMode(), 0);
}

} // namespace
