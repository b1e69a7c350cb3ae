// The input block beside real screen lockers (gnome-screensaver, mate-screensaver), started once
// for the group of checks on an X server and a session bus of the test's own: Xorg with the dummy
// video driver and no input devices of the machine (the lockers need more than a virtual
// framebuffer server offers; synthetic input still comes through XTest), and a bus daemon that
// starts no service. The backend's input block and its watch of the lockers bind to the display
// and the bus they first meet, so this test runs in a process of its own, as ctest runs each.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"
#include "PrivateBus.h"

// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "PrivateDisplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <X11/Xlib.h>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

const char* const kXorgConfig = R"(Section "ServerFlags"
    Option "AutoAddDevices" "off"
    Option "AutoEnableDevices" "off"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768"
    EndSubSection
EndSection
)";

// No service directories: nothing installed on the machine is started on demand.
const char* const kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const char* text) { std::ofstream(path) << text; }

// A folder of the test's own, removed with it.
struct ScratchFolder {
    ScratchFolder() {
        gchar* made = g_dir_make_tmp("pausewell-lockers-XXXXXX", nullptr);
        path = made != nullptr ? made : "";
        g_free(made);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path;
};

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Reply = std::unique_ptr<GVariant, VariantUnref>;

// Environment variables set for the test and the programs it starts, put back afterwards.
class Environment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) {
            if (entry->second)
                setenv(entry->first.c_str(), entry->second->c_str(), 1);
            else
                unsetenv(entry->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Runs whatever waits in the GUI thread's main loop: the lockers' signals among it.
void TurnMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Polls, turning the main loop, until the condition holds; false if it never does.
bool WaitUntil(const std::function<bool()>& condition) {
    Clock::time_point giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
        TurnMainLoop();
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

struct Locker {
    const char* program;
    const char* name;
    const char* path;
    const char* interface;
};

const Locker kLockers[] = {
    {"gnome-screensaver", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
     "org.gnome.ScreenSaver"},
    {"mate-screensaver", "org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
};

class ScreenLockerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        StartXorg();
        if (HasFatalFailure())
            return;
        busDaemon = std::make_unique<ChildProcess>(
            Strings{"dbus-daemon", "--config-file=" + scratch.path + "/bus.conf", "--nofork",
                    "--print-address=1"},
            G_SPAWN_STDERR_TO_DEV_NULL);
        std::optional<std::string> address = busDaemon->ReadLine(Clock::now() + kPatience);
        ASSERT_TRUE(address) << "the bus daemon gave no address";
        environment.Set("DBUS_SESSION_BUS_ADDRESS", *address);
        // Neither the lockers nor the program meet the machine's system bus or settings.
        environment.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + scratch.path + "/no-system-bus");
        environment.Set("GSETTINGS_BACKEND", "memory");
        environment.Set("NO_AT_BRIDGE", "1");
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            environment.Set(folder, scratch.path);
        connection = g_dbus_connection_new_for_address_sync(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(connection, nullptr);
    }

    void TearDown() override {
        platform::BlockInput(false);
        if (connection != nullptr)
            g_object_unref(connection);
        display.reset();
    }

    // The server writes its display number once it accepts connections. The real server, not
    // the wrapper that lets only a console user start it.
    void StartXorg() {
        std::string folder = scratch.path;
        WriteFile(folder + "/xorg.conf", kXorgConfig);
        WriteFile(folder + "/bus.conf", kBusConfig);
        std::filesystem::create_directory(folder + "/xorg.conf.d");
        const char* server = g_file_test("/usr/lib/xorg/Xorg", G_FILE_TEST_IS_EXECUTABLE)
                                 ? "/usr/lib/xorg/Xorg"
                                 : "Xorg";
        // The backend's input block keeps its connection to the server until the process
        // ends, and would end the process if the server went first: the server goes with the
        // process.
        xorg = new ChildProcess(
            Strings{"setpriv", "--pdeathsig", "TERM", "--", server, "-displayfd", "1", "-config",
                    folder + "/xorg.conf", "-configdir", folder + "/xorg.conf.d", "-logfile",
                    folder + "/xorg.log", "-noreset", "-nolisten", "tcp", "-novtswitch"},
            G_SPAWN_STDERR_TO_DEV_NULL);
        std::optional<std::string> number = xorg->ReadLine(Clock::now() + kPatience);
        ASSERT_TRUE(number && !number->empty())
            << "Xorg with the dummy video driver did not start:\n"
            << ReadFile(folder + "/xorg.log");
        std::string displayName = ":" + *number;
        environment.Set("DISPLAY", displayName);
        display = std::make_unique<ToolkitDisplay>(displayName);
        ASSERT_TRUE(display->ok) << "no connection to " << displayName;
        client = display->Client();
    }

    // Whether another client holds the keyboard and the pointer: grabs of the test's own are
    // refused.
    bool KeyboardGrabbedElsewhere() {
        Window root = DefaultRootWindow(client);
        bool refused = XGrabKeyboard(client, root, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) != GrabSuccess;
        XUngrabKeyboard(client, CurrentTime);
        XSync(client, False);
        return refused;
    }
    bool PointerGrabbedElsewhere() {
        Window root = DefaultRootWindow(client);
        bool refused = XGrabPointer(client, root, False, 0, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime) != GrabSuccess;
        XUngrabPointer(client, CurrentTime);
        XSync(client, False);
        return refused;
    }
    bool Blocked() { return KeyboardGrabbedElsewhere() && PointerGrabbedElsewhere(); }
    bool Free() { return !KeyboardGrabbedElsewhere() && !PointerGrabbedElsewhere(); }

    Reply Call(const Locker& locker, const char* method, GVariant* parameters,
               const GVariantType* replyType) {
        return Reply(g_dbus_connection_call_sync(
            connection, locker.name, locker.path, locker.interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr));
    }

    // What the locker says about itself; false when it does not answer.
    bool LockerActive(const Locker& locker) {
        Reply reply = Call(locker, "GetActive", nullptr, G_VARIANT_TYPE("(b)"));
        gboolean active = FALSE;
        if (reply != nullptr)
            g_variant_get(reply.get(), "(b)", &active);
        return active;
    }

    bool LockerOnTheBus(const Locker& locker) {
        Reply reply(g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", locker.name), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        gboolean owned = FALSE;
        if (reply != nullptr)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    // Ends the lock as the locker's own command does ("-d": SetActive false), and checks that
    // the block stood aside meanwhile: nothing takes the input back until the next renewal,
    // which blocks again.
    void UnlockAndRenew(const Locker& locker) {
        ASSERT_NE(Call(locker, "SetActive", g_variant_new("(b)", FALSE), nullptr), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !LockerActive(locker); }));
        ASSERT_TRUE(WaitUntil([&] { return !platform::IsSessionLocked(); }));
        EXPECT_TRUE(WaitUntil([&] { return Free(); })) << "the locker let go";
        // Longer than the block's retries of a grab take.
        for (int look = 0; look < 5; ++look) {
            std::this_thread::sleep_for(100ms);
            TurnMainLoop();
            EXPECT_TRUE(Free()) << "nothing renewed the block behind the locker's back";
        }
        EXPECT_TRUE(platform::BlockInput(true)) << "the next tick's renewal";
        EXPECT_TRUE(Blocked()) << "the block is back after the unlock";
        EXPECT_TRUE(platform::BlockInput(false));
    }

    // The ticks of a rest while the session is locked: the block does not take the input from
    // the locker, and each renewal reports success, the user being kept out all the same.
    void RenewWhileLocked() {
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_TRUE(platform::BlockInput(true));
            std::this_thread::sleep_for(300ms);
            TurnMainLoop();
        }
    }

    ScratchFolder scratch;
    Environment environment;
    static inline ChildProcess* xorg = nullptr;
    std::unique_ptr<ChildProcess> busDaemon;
    std::unique_ptr<ToolkitDisplay> display;
    Display* client = nullptr;
    GDBusConnection* connection = nullptr;
};

// Locked by the rest itself ("Lock workstation " with "Lock keyboard and mouse" and the renewal
// of the block), and locked by the user before a rest begins.
TEST_F(ScreenLockerTest, TheBlockStandsAsideWhileALockerHoldsTheSession) {
    for (const Locker& locker : kLockers) {
        SCOPED_TRACE(locker.program);
        ChildProcess program({locker.program, "--no-daemon"}, G_SPAWN_STDERR_TO_DEV_NULL);
        ASSERT_TRUE(WaitUntil([&] { return LockerOnTheBus(locker); }))
            << locker.program << " did not start on the test's X server and bus";

        // Locked by the user first, as the locker's own command does it (MATE's locker never
        // answers the call); the rest begins then.
        g_dbus_connection_call(connection, locker.name, locker.path, locker.interface, "Lock",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return LockerActive(locker); }));
        ASSERT_TRUE(WaitUntil([&] { return platform::IsSessionLocked(); }));
        EXPECT_TRUE(platform::BlockInput(true)) << "the start of the rest";
        RenewWhileLocked();
        UnlockAndRenew(locker);

        // The rest locks the session itself, over a block already set.
        ASSERT_TRUE(platform::BlockInput(true));
        ASSERT_TRUE(Blocked());
        std::optional<platform::LockWorkStationFn> lock;
        platform::FindLockWorkStation([&](platform::LockWorkStationFn found) { lock = found; });
        ASSERT_TRUE(WaitUntil([&] { return lock.has_value(); }));
        ASSERT_NE(*lock, nullptr);
        EXPECT_TRUE((*lock)());
        EXPECT_TRUE(WaitUntil([&] { return LockerActive(locker); })) << "the locker locked";
        // The program asks the locker once it has locked, without waiting for the answer.
        ASSERT_TRUE(WaitUntil([&] { return platform::IsSessionLocked(); }));
        RenewWhileLocked();
        UnlockAndRenew(locker);
    }
}

} // namespace
