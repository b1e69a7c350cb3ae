// The balloon notice as a desktop notification, received by a stand-in notification service.
#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/taskbar.h>

namespace {

// Debian's interpreter, which has python3-dbus (another one may come first in PATH).
const char* const kDebianPython = "/usr/bin/python3";

TEST(BalloonTest, ReachesTheNotificationServiceWithTitleTextWarningIconAndTimeout) {
    ChildProcess service({kDebianPython, TestFile("fake-notifications.py")});
    ASSERT_EQ(service.ReadLine(), "ready");
    wxTaskBarIcon icon;
    ASSERT_TRUE(platform::ShowBalloon(icon, "Pausewell", "10 seconds remaining", 5000));
    // Title, text, the warning symbol, 5000 ms, normal urgency.
    EXPECT_EQ(service.ReadLine(), "Pausewell\t10 seconds remaining\tdialog-warning\t5000\t1");
}

TEST(BalloonTest, WithoutANotificationServiceFailsWithTheBusError) {
    wxTaskBarIcon icon;
    EXPECT_FALSE(platform::ShowBalloon(icon, "Pausewell", "10 seconds remaining", 5000));
    EXPECT_EQ(platform::GetLastError(), 2u) << "G_DBUS_ERROR_SERVICE_UNKNOWN";
}

} // namespace
