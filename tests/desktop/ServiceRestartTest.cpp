// The desktop's services going away and coming back while the program runs: the notification
// area host, the notification service, the screen-saver (lock) service and the window manager.
// The program keeps running without them and uses them again once they are back.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"
#include "RestTimeDlg.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <wx/filename.h>
#include <wx/taskbar.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

namespace {

// Debian's interpreter, which has python3-dbus (another one may come first in PATH).
const char* const kDebianPython = "/usr/bin/python3";

// Whether the toolkit's tray icon is taken into a notification area.
bool IconDocked() {
    bool docked = false;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next)
        if (std::string(G_OBJECT_TYPE_NAME(item->data)) == "GtkTrayIcon")
            docked = docked || gtk_plug_get_embedded(GTK_PLUG(item->data));
    g_list_free(toplevels);
    return docked;
}

// Whether a window manager has put its frame around the window.
bool Framed(wxWindow& window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(XDisplay(), XidOf(window), &root, &parent, &children, &count))
        return false;
    if (children != nullptr)
        XFree(children);
    return parent != root;
}

// Ends a program started beside the test and waits until it is gone.
void Stop(std::unique_ptr<ChildProcess>& process) { process.reset(); }

class ServiceRestartTest : public DesktopFrameFixture {
protected:
    void SetUp() override {
        // No lock service of the machine's own may answer in place of the stand-in.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pausewell-test-bus", 1);
    }

    // The schedule still counts: a tick takes a second off the working period.
    void ExpectScheduleRuns() {
        ASSERT_NE(frame, nullptr);
        int32_t before = frame->workTimeLeft;
        Tick();
        EXPECT_TRUE(frame->isWorking);
        EXPECT_EQ(frame->workTimeLeft, before - 1);
    }

    static std::unique_ptr<ChildProcess> StartNotificationService() {
        auto service = std::make_unique<ChildProcess>(
            std::vector<std::string>{kDebianPython, TestFile("fake-notifications.py")});
        EXPECT_EQ(service->ReadLine(), "ready");
        return service;
    }

    static std::unique_ptr<ChildProcess> StartLockService() {
        auto service = std::make_unique<ChildProcess>(std::vector<std::string>{
            kDebianPython, TestFile("../linux/fake_lock_service.py"),
            std::getenv("DBUS_SESSION_BUS_ADDRESS"), "org.freedesktop.ScreenSaver",
            "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"});
        EXPECT_EQ(service->ReadLine(), "ready");
        return service;
    }
};

TEST_F(ServiceRestartTest, TheTrayIconReturnsToANewNotificationArea) {
    auto host = StartTrayHost();
    StartFrame();
    ASSERT_TRUE(WaitFor(IconDocked));

    Stop(host);
    ASSERT_TRUE(WaitFor([] { return !IconDocked(); }));
    EXPECT_FALSE(platform::IsNotificationAreaAvailable());
    ExpectScheduleRuns();
    frame->SetTrayIconPercent(50); // a new picture while no area is there

    host = StartTrayHost();
    EXPECT_TRUE(WaitFor(IconDocked));
    ExpectScheduleRuns();
}

TEST_F(ServiceRestartTest, NoticesReachTheNotificationServiceAgainOnceItIsBack) {
    wxTaskBarIcon icon;
    std::optional<uint32_t> refusal;
    const auto notice = [&](const char* text) {
        refusal.reset();
        platform::ShowBalloon(icon, "Pausewell", text, 5000,
                              [&](uint32_t error) { refusal = error; });
    };
    auto service = StartNotificationService();
    notice("first");
    EXPECT_EQ(service->ReadLine(), "Pausewell\tfirst\tdialog-warning\t5000\t1");

    Stop(service);
    notice("while away");
    EXPECT_TRUE(WaitFor([&] { return refusal.has_value(); })) << "not refused";

    // The notices after the service's return reach it.
    service = StartNotificationService();
    notice("again");
    EXPECT_EQ(service->ReadLine(), "Pausewell\tagain\tdialog-warning\t5000\t1");
    platform::RemoveTrayIcon(icon);
}

TEST_F(ServiceRestartTest, TheSessionIsLockedAgainOnceTheLockServiceIsBack) {
    std::optional<bool> locked;
    const auto lock = [&] {
        locked.reset();
        EXPECT_TRUE(platform::RequestSessionLock([&](bool done) { locked = done; }));
        EXPECT_TRUE(WaitFor([&] { return locked.has_value(); }));
        return locked.value_or(false);
    };
    auto service = StartLockService();
    StartFrame();
    ASSERT_TRUE(WaitFor([] { return m_pLockWorkStation != nullptr; }))
        << "the lock is offered while a service answers";
    ASSERT_TRUE(lock());
    EXPECT_EQ(service->ReadLine(), "Lock org.freedesktop.ScreenSaver");

    Stop(service);
    EXPECT_FALSE(lock()) << "nobody to lock the session";
    ExpectScheduleRuns();

    service = StartLockService();
    EXPECT_TRUE(lock());
    EXPECT_EQ(service->ReadLine(), "Lock org.freedesktop.ScreenSaver");
}

TEST_F(ServiceRestartTest, TheWindowsAreManagedAgainByANewWindowManager) {
    auto manager = StartWindowManager();
    TaviFrm& f = StartFrame();
    ASSERT_TRUE(WaitFor([&] { return Framed(f); }));

    Stop(manager);
    ASSERT_TRUE(WaitFor([&] { return !Framed(f); }));
    ExpectScheduleRuns();
    EXPECT_TRUE(f.IsShown());

    manager = StartWindowManager();
    EXPECT_TRUE(WaitFor([&] { return Framed(f); }));
    // The rest window of a rest that starts now is managed as well.
    f.StartRest();
    ASSERT_NE(f.restDlg, nullptr);
    EXPECT_TRUE(WaitFor([&] { return f.restDlg != nullptr && Framed(*f.restDlg); }));
    f.StopRest();
}

} // namespace
