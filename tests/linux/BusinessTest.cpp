// What the desktop tells of the user's business, from the real programs that keep it: the
// desktops' do-not-disturb switches (a stand-in for Plasma's notification service, XFCE's real
// settings store on a bus of the test's own, GNOME's settings in a store of the test's own), and
// cameras held open by another process. Each program starts once for its group of checks, on an
// X server of the test's own where no window manager names a focused window.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"
#include "PrivateBus.h"
#include "support/BusClient.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

// The X headers last: their macros clash with names in the others.
#include "PrivateDisplay.h"

namespace {

using namespace test_support;

platform::BusyState Told() {
    return platform::QueryBusiness();
}

class BusinessTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ListenForBusiness(false);
        platform::SetCameraFolder("/dev");
        std::filesystem::remove_all(scratch);
    }

    // Listens afresh, and waits for the sources' first answers.
    void Listen() {
        platform::ListenForBusiness(false);
        platform::ListenForBusiness(true);
        ASSERT_TRUE(RunUntil([] { return Told().settled; })) << "the sources do not settle";
    }

    ChildProcess* StartPlasmaStandIn(const std::string& option) {
        plasma = std::make_unique<ChildProcess>(
            Strings{"/usr/bin/python3", PAUSEWELL_LINUX_TEST_DIR "/fake_plasma_notifications.py",
                    bus.address, option});
        std::optional<std::string> ready = plasma->ReadLine(Clock::now() + kPatience);
        EXPECT_EQ(ready, std::optional<std::string>("ready"));
        return plasma.get();
    }

    const std::string scratch = MakeScratchFolder("pausewell-business-XXXXXX");
    PrivateDisplay display{false, 640, 480};
    PrivateBus bus;
    ScopedEnvironment sessionBus{"DBUS_SESSION_BUS_ADDRESS", bus.address};
    // GNOME's settings in the process's memory, none of the machine's.
    ScopedEnvironment settingsBackend{"GSETTINGS_BACKEND", "memory"};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", scratch};
    std::unique_ptr<ChildProcess> plasma;
};

// Each desktop's switch, off at first: turned on, it is heard; turned off, heard again.
TEST_F(BusinessTest, EachDesktopsDoNotDisturbIsHeardAsItChanges) {
    ASSERT_TRUE(display.ok);
    BusClient client(bus.address);
    std::unique_ptr<ChildProcess> xfconf;
    guint32 cookie = 0;
    struct Switch {
        const char* desktop;
        std::function<void()> start;
        std::function<void(bool)> turn;
    };
    const Switch switches[] = {
        {"KDE Plasma", [&] { StartPlasmaStandIn(""); },
         [&](bool on) {
             // A program's inhibition, as a presentation asks for one, or the user's switch.
             Variant reply =
                 on ? client.Call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "Inhibit",
                                  g_variant_new("(ssa{sv})", "impress", "show", nullptr))
                    : client.Call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "UnInhibit",
                                  g_variant_new("(u)", cookie));
             ASSERT_NE(reply, nullptr) << client.lastError;
             if (on)
                 g_variant_get(reply.get(), "(u)", &cookie);
         }},
        {"XFCE",
         [&] {
             xfconf = std::make_unique<ChildProcess>(Strings{PAUSEWELL_XFCONFD});
             ASSERT_TRUE(RunUntil([&] { return client.HasOwner("org.xfce.Xfconf"); }))
                 << "xfconfd did not start";
         },
         [&](bool on) {
             // As xfce4-notifyd's settings write it, and reset to its default.
             Variant reply =
                 on ? client.Call("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
                                  "SetProperty",
                                  g_variant_new("(ssv)", "xfce4-notifyd", "/do-not-disturb",
                                                g_variant_new_boolean(TRUE)))
                    : client.Call(
                          "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "ResetProperty",
                          g_variant_new("(ssb)", "xfce4-notifyd", "/do-not-disturb", FALSE));
             ASSERT_NE(reply, nullptr) << client.lastError;
         }},
        {"GNOME", [] {},
         [](bool on) {
             // As GNOME's settings write it, through the same store.
             GSettings* settings = g_settings_new("org.gnome.desktop.notifications");
             g_settings_set_boolean(settings, "show-banners", !on);
             g_object_unref(settings);
         }},
    };
    for (const Switch& desktop : switches) {
        SCOPED_TRACE(desktop.desktop);
        desktop.start();
        Listen();
        EXPECT_FALSE(Told().doNotDisturb);
        desktop.turn(true);
        EXPECT_TRUE(RunUntil([] { return Told().doNotDisturb; })) << "turned on, unheard";
        desktop.turn(false);
        EXPECT_TRUE(RunUntil([] { return !Told().doNotDisturb; })) << "turned off, unheard";
        EXPECT_FALSE(Told().fullScreen);
        EXPECT_FALSE(Told().cameraInUse);
    }

    // Plasma's service that comes after the listening began, with an inhibition held.
    plasma.reset();
    Listen();
    StartPlasmaStandIn("inhibited");
    EXPECT_TRUE(RunUntil([] { return Told().doNotDisturb; }));
}

// A notification service that never answers keeps neither the program nor the rest waiting:
// listening and asking return at once, and within a second the sources count as settled, with
// nothing told.
TEST_F(BusinessTest, AServiceThatDoesNotAnswerTellsNothingWithinASecond) {
    StartPlasmaStandIn("silent");
    const auto start = Clock::now();
    platform::ListenForBusiness(true);
    const platform::BusyState first = Told();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200)) << "a call waited";
    EXPECT_FALSE(first.settled);
    ASSERT_TRUE(RunUntil([] { return Told().settled; }));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_FALSE(Told().doNotDisturb);
}

// A camera is in use while another process holds its device open, not while the program itself
// does nor while another device is held.
TEST_F(BusinessTest, ACameraCountsWhileAnotherProcessHoldsItOpen) {
    platform::SetCameraFolder(scratch);
    for (const char* device : {"video0", "audio0"})
        std::ofstream(scratch + "/" + device) << "";
    auto holder = [&](const char* device) {
        return std::make_unique<ChildProcess>(
            Strings{"/bin/sh", "-c", "exec sleep 600 3<\"$0\"", scratch + "/" + device});
    };
    // Whether the process has the device among its open files yet.
    auto holds = [&](const ChildProcess& process, const char* device) {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(process.Pid()) + "/fd/3",
                                             error) ==
               std::filesystem::path(scratch + "/" + device);
    };
    EXPECT_FALSE(Told().cameraInUse);

    auto call = holder("video0");
    EXPECT_TRUE(RunUntil([] { return Told().cameraInUse; }));
    call.reset();
    EXPECT_TRUE(RunUntil([] { return !Told().cameraInUse; }));

    auto microphone = holder("audio0");
    ASSERT_TRUE(RunUntil([&] { return holds(*microphone, "audio0"); }));
    EXPECT_FALSE(Told().cameraInUse) << "another device";

    const int own = open((scratch + "/video0").c_str(), O_RDONLY);
    ASSERT_GE(own, 0);
    EXPECT_FALSE(Told().cameraInUse) << "the program's own";
    close(own);
}

} // namespace
