// The notification-area icon and its balloon through the system's shell.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/bmpbndl.h>
#include <wx/app.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

#include <windows.h>

#include <memory>
#include <string>

namespace {

// Whether the shell refused the balloon: its answer comes through the main loop, within two
// seconds here.
bool BalloonRefusal(wxTaskBarIcon& icon, const std::string& title, const std::string& text) {
    auto refused = std::make_shared<bool>(false);
    platform::ShowBalloon(icon, title, text, 5000, [refused](uint32_t) { *refused = true; });
    for (int round = 0; round < 200 && !*refused; ++round) {
        wxTheApp->Yield(true);
        ::Sleep(10);
    }
    return *refused;
}

TEST(TrayIcon, IsShownChangedAndGivesABalloon) {
    ASSERT_TRUE(platform::IsNotificationAreaAvailable());
    wxTaskBarIcon icon;
    ASSERT_TRUE(icon.SetIcon(platform::LoadIconBundle("ICON_MAIN"), "Pausewell"));
    EXPECT_TRUE(icon.IsIconInstalled());
    EXPECT_TRUE(icon.SetIcon(platform::LoadIconBundle("ICON_TRAY_50"),
                             "Pausewell\n22 minute(s) remaining"));

    EXPECT_FALSE(BalloonRefusal(icon, "Pausewell", "10 seconds remaining"));
    // Texts longer than the record's fields are cut, not refused.
    EXPECT_FALSE(BalloonRefusal(icon, std::string(100, 't'), std::string(400, 'x')));

    EXPECT_TRUE(icon.RemoveIcon());
    EXPECT_FALSE(icon.IsIconInstalled());
}

// The notification area shows small icons: 16 pixels at 100 % display scaling, 20 at 125 %, 24
// at 150 % and 32 at 200 %. Each tray picture comes in those sizes, drawn for each (the toolkit
// picks the size for the DPI of the icon's window), and at the test run's DPI in the size the
// system asks for.
TEST(TrayIcon, PicturesComeInTheSizesOfEachDisplayScaling) {
    HDC screen = GetDC(nullptr);
    const double scale = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, screen);
    for (const char* name : {"ICON_MAIN", "ICON_TRAY_0", "ICON_TRAY_50", "ICON_TRAY_100"}) {
        SCOPED_TRACE(name);
        wxBitmapBundle pictures = platform::LoadIconBundle(name);
        ASSERT_TRUE(pictures.IsOk());
        for (int size : {16, 20, 24, 32}) {
            EXPECT_EQ(pictures.GetPreferredBitmapSizeAtScale(size / 16.0), wxSize(size, size));
            EXPECT_EQ(pictures.GetBitmap(wxSize(size, size)).GetSize(), wxSize(size, size));
        }
        EXPECT_EQ(pictures.GetPreferredBitmapSizeAtScale(scale),
                  wxSize(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)));
    }
    EXPECT_FALSE(platform::LoadIconBundle("ICON_TRAY_5").IsOk());
}

TEST(TrayIcon, BalloonWithoutTheIconFails) {
    wxTaskBarIcon icon;
    EXPECT_TRUE(BalloonRefusal(icon, "Pausewell", "10 seconds remaining"));
}

} // namespace
