// The notification-area icon and its balloon through the system's shell.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

#include <string>

namespace {

TEST(TrayIcon, IsShownChangedAndGivesABalloon) {
    ASSERT_TRUE(platform::IsNotificationAreaAvailable());
    wxTaskBarIcon icon;
    ASSERT_TRUE(icon.SetIcon(platform::LoadIconResource("ICON_MAIN"), "Pausewell"));
    EXPECT_TRUE(icon.IsIconInstalled());
    EXPECT_TRUE(icon.SetIcon(platform::LoadIconResource("ICON_TRAY_50"),
                             "Pausewell\n22 minute(s) remaining"));

    EXPECT_TRUE(platform::ShowBalloon(icon, "Pausewell", "10 seconds remaining", 5000));
    // Texts longer than the record's fields are cut, not refused.
    EXPECT_TRUE(platform::ShowBalloon(icon, std::string(100, 't'), std::string(400, 'x'), 5000));

    EXPECT_TRUE(icon.RemoveIcon());
    EXPECT_FALSE(icon.IsIconInstalled());
}

TEST(TrayIcon, BalloonWithoutTheIconFails) {
    wxTaskBarIcon icon;
    EXPECT_FALSE(platform::ShowBalloon(icon, "Pausewell", "10 seconds remaining", 5000));
}

} // namespace
