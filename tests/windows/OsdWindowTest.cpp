// The on-screen timer's system window: its class and styles, its painting and the layered
// style with the opacity read back from the system.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

platform::OsdLook Look() { return {"0:12:34", RGB(255, 255, 0), RGB(0, 0, 255)}; }

// Lets the window's messages (paints among them) be handled.
void TakeMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

class OsdWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = platform::CreateOsdWindow(platform::GetInstanceHandle(), 200, 150, 100, 30, &Look);
        ASSERT_NE(window, nullptr);
        handle = FindWindowA("TimerOSD", "Tavi OSD");
        ASSERT_NE(handle, nullptr);
    }

    LONG ExtendedStyle() const { return GetWindowLongA(handle, GWL_EXSTYLE); }

    std::unique_ptr<platform::OsdWindow> window;
    HWND handle = nullptr;
};

TEST_F(OsdWindow, IsAHiddenTopMostToolWindowWhereAsked) {
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_EQ(ExtendedStyle() & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)) & (WS_POPUP | WS_CAPTION),
              static_cast<DWORD>(WS_POPUP));
    RECT place;
    ASSERT_TRUE(GetWindowRect(handle, &place));
    EXPECT_EQ(place.left, 200);
    EXPECT_EQ(place.top, 150);
    EXPECT_EQ(place.right - place.left, 100);
    EXPECT_EQ(place.bottom - place.top, 30);
}

TEST_F(OsdWindow, PaintsFrameAndBackgroundInTheLooksColours) {
    window->Show(true);
    TakeMessages();
    EXPECT_TRUE(IsWindowVisible(handle));
    HDC context = GetDC(handle);
    COLORREF frame = GetPixel(context, 0, 0);
    COLORREF background = GetPixel(context, 3, 15);
    ReleaseDC(handle, context);
    EXPECT_EQ(frame, RGB(255, 255, 0));
    EXPECT_EQ(background, RGB(0, 0, 255));
    window->Show(false);
    EXPECT_FALSE(IsWindowVisible(handle));
}

TEST_F(OsdWindow, LayeredStyleCarriesTheOpacity) {
    ASSERT_NE(platform::FindSetLayeredWindowAttributes(), nullptr);
    window->Show(true);
    EXPECT_FALSE(window->SetOpacity(100)) << "not see-through yet";

    window->SetLayered(true);
    EXPECT_TRUE(ExtendedStyle() & WS_EX_LAYERED);
    ASSERT_TRUE(platform::FindSetLayeredWindowAttributes()(*window, 127));
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(handle, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 127);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

    window->SetLayered(false);
    EXPECT_FALSE(ExtendedStyle() & WS_EX_LAYERED);
    EXPECT_FALSE(window->SetOpacity(100));
}

TEST_F(OsdWindow, ClosedBySomeoneElseLeavesTheObjectHarmless) {
    SendMessageA(handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(handle));
    window->Show(true);
    window->Invalidate();
    window->SetLayered(true);
    EXPECT_FALSE(window->SetOpacity(10));
}

TEST(ScreenSize, IsTheVirtualScreenOfTheTestRun) {
    platform::ScreenSize size = platform::GetScreenSize();
    EXPECT_EQ(size.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(size.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(size.width, 0);
}

} // namespace
