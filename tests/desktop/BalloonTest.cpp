// The balloon notice as a desktop notification, received by a stand-in notification service.
#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <wx/taskbar.h>

namespace {

// Debian's interpreter, which has python3-dbus (another one may come first in PATH).
const char* const kDebianPython = "/usr/bin/python3";

TEST(BalloonTest, ReachesTheNotificationServiceWithTitleTextWarningIconAndTimeout) {
    ChildProcess service({kDebianPython, TestFile("fake-notifications.py")});
    ASSERT_EQ(service.ReadLine(), "ready");
    wxTaskBarIcon icon;
    std::optional<uint32_t> refusal;
    platform::ShowBalloon(icon, "Pausewell", "10 seconds remaining", 5000,
                          [&](uint32_t error) { refusal = error; });
    // Title, text, the warning symbol, 5000 ms, normal urgency.
    EXPECT_EQ(service.ReadLine(), "Pausewell\t10 seconds remaining\tdialog-warning\t5000\t1");
    EXPECT_FALSE(WaitFor([&] { return refusal.has_value(); })) << "refused: " << *refusal;
    platform::RemoveTrayIcon(icon);
}

// Nothing serves notifications; a service takes the notice and never answers: the notice is
// refused with the bus's error, the second once its time is up, and the call never waits.
TEST(BalloonTest, ARefusalOrNoAnswerInTimeComesWithTheBusError) {
    struct Case {
        const char* name;
        const char* serviceOption; // null: no service
        uint32_t error;
        std::chrono::milliseconds earliest;
    };
    const Case cases[] = {
        {"no service", nullptr, 2u /* G_DBUS_ERROR_SERVICE_UNKNOWN */, {}},
        {"no answer", "hung", 24u /* G_IO_ERROR_TIMED_OUT */, std::chrono::milliseconds(5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChildProcess> service;
        if (c.serviceOption != nullptr) {
            service = std::make_unique<ChildProcess>(std::vector<std::string>{
                kDebianPython, TestFile("fake-notifications.py"), c.serviceOption});
            ASSERT_EQ(service->ReadLine(), "ready");
        }
        wxTaskBarIcon icon;
        std::optional<uint32_t> refusal;
        const auto sent = std::chrono::steady_clock::now();
        platform::ShowBalloon(icon, "Pausewell", "10 seconds remaining", 5000,
                              [&](uint32_t error) { refusal = error; });
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(100));
        ASSERT_TRUE(WaitFor([&] { return refusal.has_value(); }));
        EXPECT_EQ(*refusal, c.error);
        EXPECT_GE(std::chrono::steady_clock::now() - sent, c.earliest);
        platform::RemoveTrayIcon(icon);
    }
}

} // namespace
