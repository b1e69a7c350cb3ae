// The tray icon's menu and commands acting on the main window.
#include "TaskBar.h"
#include "support/FrameFixture.h"

#include <memory>
#include <wx/menu.h>
#include <wx/weakref.h>

namespace {

class TrayIconTest : public FrameFixture {
protected:
    void SendMenuCommand(MyTaskBarIcon& icon, int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        icon.ProcessEvent(command);
    }
};

TEST_F(TrayIconTest, MenuHasSettingsSeparatorQuit) {
    TaviFrm& f = ConstructFrame();
    std::unique_ptr<wxMenu> menu(f.taskBarIcon->CreatePopupMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    const wxMenuItemList& items = menu->GetMenuItems();
    const wxMenuItem* settings = items[0];
    const wxMenuItem* quit = items[2];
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

TEST_F(TrayIconTest, QuitDestroysTheMainWindowAtIdleTime) {
    TaviFrm& f = StartFrame();
    wxWeakRef<TaviFrm> watched(&f);
    SendMenuCommand(*f.taskBarIcon, 10002);
    EXPECT_TRUE(wxPendingDelete.Member(&f));
    wxTheApp->ProcessIdle(); // the frame goes, and its destructor deletes the icon
    EXPECT_EQ(watched.get(), nullptr);
    frame = nullptr;
}

TEST_F(TrayIconTest, CommandsWithoutAnOwnerDoNothing) {
    MyTaskBarIcon icon;
    SendMenuCommand(icon, 10001);
    SendMenuCommand(icon, 10002);
    wxTaskBarIconEvent doubleClick(wxEVT_TASKBAR_LEFT_DCLICK, &icon);
    icon.ProcessEvent(doubleClick);
}

TEST_F(TrayIconTest, BalloonTextsAreCutToTheSystemsLimits) {
    TaviFrm& f = ConstructFrame();
    EXPECT_TRUE(f.taskBarIcon->ShowBalloonPopup(std::string(70, 't'), std::string(300, 'x')));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Balloon(" + std::string(63, 't') + "|" +
                                                 std::string(255, 'x') + "|5000)"}));
}

} // namespace
