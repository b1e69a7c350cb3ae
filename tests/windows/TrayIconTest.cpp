// The notification-area icon and its balloon through the system's shell.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// The error code with which the shell refused the balloon, none when it took it: its answer
// comes through the main loop, within two seconds here unless told otherwise.
std::optional<uint32_t> BalloonRefusal(wxTaskBarIcon& icon, const std::string& title,
                                       const std::string& text, int patienceMs = 2000) {
    auto refusal = std::make_shared<std::optional<uint32_t>>();
    platform::ShowBalloon(icon, title, text, 5000, [refusal](uint32_t error) { *refusal = error; });
    for (int waited = 0; waited < patienceMs && !*refusal; waited += 10) {
        wxTheApp->Yield(true);
        ::Sleep(10);
    }
    return *refusal;
}

TEST(TrayIcon, IsShownChangedAndGivesABalloon) {
    ASSERT_TRUE(platform::IsNotificationAreaAvailable());
    wxTaskBarIcon icon;
    ASSERT_TRUE(icon.SetIcon(platform::LoadIconBundle("ICON_MAIN"), "Pausewell"));
    EXPECT_TRUE(icon.IsIconInstalled());
    EXPECT_TRUE(icon.SetIcon(platform::LoadIconBundle("ICON_TRAY_50"),
                             "Pausewell\n22 minute(s) remaining"));

    EXPECT_EQ(BalloonRefusal(icon, "Pausewell", "10 seconds remaining"), std::nullopt);
    // Texts longer than the record's fields are cut, not refused.
    EXPECT_EQ(BalloonRefusal(icon, std::string(100, 't'), std::string(400, 'x')), std::nullopt);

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
    EXPECT_NE(BalloonRefusal(icon, "Pausewell", "10 seconds remaining"), std::nullopt);
}

// A shell that does not answer (its notification area's thread is held here) is given five
// seconds, then the balloon counts as refused; the program's own loop goes on meanwhile.
TEST(TrayIcon, ABalloonTheShellDoesNotAnswerCountsAsRefused) {
    wxTaskBarIcon icon;
    ASSERT_TRUE(icon.SetIcon(platform::LoadIconBundle("ICON_MAIN"), "Pausewell"));
    HWND area = FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_NE(area, nullptr);
    HANDLE areaThread =
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(area, nullptr));
    ASSERT_NE(areaThread, nullptr);
    ASSERT_NE(SuspendThread(areaThread), static_cast<DWORD>(-1));
    const ULONGLONG asked = GetTickCount64();
    const std::optional<uint32_t> refusal =
        BalloonRefusal(icon, "Pausewell", "10 seconds remaining", 10000);
    const ULONGLONG waited = GetTickCount64() - asked;
    ResumeThread(areaThread);
    CloseHandle(areaThread);
    EXPECT_EQ(refusal, std::optional<uint32_t>(ERROR_TIMEOUT));
    EXPECT_GE(waited, 4900u);
    EXPECT_LT(waited, 7000u);
    icon.RemoveIcon();
}

} // namespace
