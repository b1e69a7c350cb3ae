// The tray icon's menu and commands acting on the main window.
#include "TaskBar.h"
#include "support/FrameFixture.h"

#include <memory>
#include <vector>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace {

// Sends menu and mouse events straight to the tray icon, then looks at the main window, the fake
// tray icon or the recorded calls. Some tests use the icon that the frame holds in taskBarIcon,
// others build one on the stack, with or without an ownerFrame. Press times and the presence of
// the notification area come from the fake platform, so double clicks and the loss of the area are
// played through without waiting.
class TrayIconTest : public FrameFixture {
protected:
    // ProcessEvent runs the handler before it returns, so the effect can be checked right after
    // the call.
    void SendMenuCommand(MyTaskBarIcon& icon, int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        icon.ProcessEvent(command);
    }
};

TEST_F(TrayIconTest, MenuHasSettingsSeparatorQuit) {
    TaviFrm& f = ConstructFrame();
    // The caller owns the menu that CreatePopupMenu returns, hence the unique_ptr.
    std::unique_ptr<wxMenu> menu(f.taskBarIcon->CreatePopupMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    const wxMenuItemList& items = menu->GetMenuItems();
    const wxMenuItem* settings = items[0];
    const wxMenuItem* quit = items[2];
    // The other tests send 10001 and 10002 as plain numbers, so a changed id has to be changed
    // there too.
    EXPECT_EQ(settings->GetId(), 10001);
    EXPECT_EQ(settings->GetItemLabel(), "&Settings");
    EXPECT_EQ(settings->GetKind(), wxITEM_NORMAL);
    EXPECT_TRUE(items[1]->IsSeparator());
    EXPECT_EQ(quit->GetId(), 10002);
    EXPECT_EQ(quit->GetItemLabel(), "&Quit");
    EXPECT_EQ(quit->GetKind(), wxITEM_NORMAL);
    for (const wxMenuItem* item : {settings, quit}) {
        EXPECT_TRUE(item->IsEnabled());
        EXPECT_EQ(item->GetHelp(), "");
    }
}

TEST_F(TrayIconTest, SettingsAndDoubleClickShowTheHiddenWindow) {
    TaviFrm& f = StartFrame();
    for (int way = 0; way < 2; ++way) {
        // Hidden anew for each way, or the double click would pass on what the menu command did.
        f.Show(false);
        if (way == 0) {
            SendMenuCommand(*f.taskBarIcon, 10001);
        } else {
            wxTaskBarIconEvent doubleClick(wxEVT_TASKBAR_LEFT_DCLICK, f.taskBarIcon);
            f.taskBarIcon->ProcessEvent(doubleClick);
        }
        EXPECT_TRUE(f.IsShown()) << (way == 0 ? "&Settings" : "double click");
    }
}

// The toolkit on GTK reports every press of the left button, and only as a double click when the
// press goes unhandled: a single click must not show the window.
TEST_F(TrayIconTest, OnlyTwoPressesWithinTheDoubleClickTimeShowTheHiddenWindow) {
    TaviFrm& f = StartFrame();
    int doubleClickMs = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    // GetMetric gives -1 where the system has no such value; 500 ms is used then.
    const uint32_t within = doubleClickMs > 0 ? static_cast<uint32_t>(doubleClickMs) : 500;
    struct Case {
        const char* name;
        std::vector<uint32_t> pressTicks;
        bool shown;
    };
    // The time itself still counts: with 500 ms, presses at 1000 and 1500 show the window, those
    // at 1000 and 1501 do not. In the row of three, the press at 1200 is close to the one at 1100,
    // but that one already ended a double click. Across the wrap, unsigned subtraction gives 100 -
    // 0xFFFFFFF0 = 116 ms, a short gap.
    const Case cases[] = {
        {"one press", {1000}, false},
        {"two presses within the time", {1000, 1000 + within}, true},
        {"two presses too far apart", {1000, 1001 + within}, false},
        {"a press after a double click begins anew", {1000, 1100, 1200}, false},
        {"two presses across the wrap of the tick count", {0xFFFFFFF0u, 100}, true},
    };
    for (const Case& c : cases) {
        f.Show(false);
        // A new icon for each case, so that no press of the case before can pair with the first
        // one here.
        MyTaskBarIcon icon;
        icon.ownerFrame = &f;
        for (size_t i = 0; i < c.pressTicks.size(); ++i) {
            platform::fake::Set().tickCount = c.pressTicks[i];
            if (i + 1 == c.pressTicks.size())
                f.Show(false); // only the last press counts in what is seen
            wxTaskBarIconEvent press(wxEVT_TASKBAR_LEFT_DOWN, &icon);
            icon.ProcessEvent(press);
        }
        EXPECT_EQ(f.IsShown(), c.shown) << c.name;
    }
}

// A window hidden in the notification area comes back only through it.
TEST_F(TrayIconTest, AWindowHiddenInAnAreaThatGoesForGoodComesBackMinimized) {
    TaviFrm& f = StartFrame();
    // Handed to the handler directly further down, in place of waiting for the timer to run out.
    wxTimerEvent elapsed(*f.areaGoneTimer);
    platform::fake::SetNotificationArea(false);
    EXPECT_FALSE(f.areaGoneTimer->IsRunning()) << "the window is on the screen";

    platform::fake::SetNotificationArea(true);
    // With the area present, closing only hides the window, and from then on the loss of the area
    // matters.
    f.Close();
    ASSERT_FALSE(f.IsShown());
    platform::fake::SetNotificationArea(false);
    EXPECT_TRUE(f.areaGoneTimer->IsRunning());
    platform::fake::SetNotificationArea(true); // a panel that restarts
    EXPECT_FALSE(f.areaGoneTimer->IsRunning());
    // An absence that ends before the timer does must not bring up a window the user has hidden.
    EXPECT_FALSE(f.IsShown());

    platform::fake::SetNotificationArea(false);
    ASSERT_TRUE(f.areaGoneTimer->IsRunning());
    f.areaGoneTimerElapsed(elapsed);
    EXPECT_TRUE(f.IsShown()) << "minimized"; // Xvfb has no window manager to iconify
}

TEST_F(TrayIconTest, QuitDestroysTheMainWindowAtIdleTimeAndTakesTheIconAway) {
    TaviFrm& f = StartFrame();
    // The weak reference turns null when the frame is deleted, so the deletion can be checked
    // without touching f.
    wxWeakRef<TaviFrm> watched(&f);
    EXPECT_TRUE(platform::fake::TrayIcon().shown);
    SendMenuCommand(*f.taskBarIcon, 10002);
    // Quit only queues the frame. Deleting it at once would take the icon away while the icon's
    // own handler is still running.
    EXPECT_TRUE(wxPendingDelete.Member(&f));
    wxTheApp->ProcessIdle(); // the frame goes, and its destructor deletes the icon
    EXPECT_EQ(watched.get(), nullptr);
    // A StatusNotifierItem would otherwise stay with its host.
    EXPECT_FALSE(platform::fake::TrayIcon().shown);
    // The frame is already deleted, so the fixture must not keep a pointer to it.
    frame = nullptr;
}

// ownerFrame is never set here. There is nothing to expect: the test passes if each handler
// returns without using the absent window.
TEST_F(TrayIconTest, CommandsWithoutAnOwnerDoNothing) {
    MyTaskBarIcon icon;
    SendMenuCommand(icon, 10001);
    SendMenuCommand(icon, 10002);
    wxTaskBarIconEvent doubleClick(wxEVT_TASKBAR_LEFT_DCLICK, &icon);
    icon.ProcessEvent(doubleClick);
}

TEST_F(TrayIconTest, BalloonTextsAreCutToTheSystemsLimits) {
    TaviFrm& f = ConstructFrame();
    f.taskBarIcon->ShowBalloonPopup(std::string(70, 't'), std::string(300, 'x'));
    // Both texts are longer than their limits, so both cuts show: 70 characters become 63 in the
    // title, 300 become 255 in the text.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Balloon(" + std::string(63, 't') + "|" +
                                                 std::string(255, 'x') + "|5000)"}));
}

} // namespace
