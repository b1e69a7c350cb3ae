// The on-screen timer's system window: its class and styles, its place, size and font at the
// display's DPI (the Windows round runs these tests at 96, 144 and 192 DPI), its painting and the
// layered style with the opacity read back from the system.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

platform::OsdLook Look() { return {"0:12:34", RGB(255, 255, 0), RGB(0, 0, 255)}; }

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Pixels at 96 DPI on the display.
int Scaled(int pixels) {
    return MulDiv(pixels, ScreenDpi(), USER_DEFAULT_SCREEN_DPI);
}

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
    EXPECT_EQ(place.left, Scaled(200));
    EXPECT_EQ(place.top, Scaled(150));
    EXPECT_EQ(place.right - place.left, Scaled(100));
    EXPECT_EQ(place.bottom - place.top, Scaled(30));
}

// The text's font grows with the display, and the longest time fits the window.
TEST_F(OsdWindow, FontScalesAndTheTextFits) {
    auto font = reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTA face{};
    ASSERT_NE(GetObjectA(font, sizeof face, &face), 0);
    EXPECT_EQ(face.lfHeight, Scaled(16));
    EXPECT_EQ(face.lfWeight, FW_BOLD);
    HDC context = GetDC(handle);
    HGDIOBJ previous = SelectObject(context, font);
    RECT text{};
    DrawTextA(context, "10:00:00", -1, &text, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(context, previous);
    ReleaseDC(handle, context);
    RECT client{};
    GetClientRect(handle, &client);
    EXPECT_LE(text.right, client.right - 2) << "inside the frame";
    EXPECT_LE(text.bottom, client.bottom - 2);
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

// In pixels at 96 DPI, as the timer window's place: the corner offsets scale with the display.
TEST(ScreenSize, IsTheVirtualScreenOfTheTestRunAt96Dpi) {
    platform::ScreenSize size = platform::GetScreenSize();
    EXPECT_EQ(size.width,
              MulDiv(GetSystemMetrics(SM_CXSCREEN), USER_DEFAULT_SCREEN_DPI, ScreenDpi()));
    EXPECT_EQ(size.height,
              MulDiv(GetSystemMetrics(SM_CYSCREEN), USER_DEFAULT_SCREEN_DPI, ScreenDpi()));
    EXPECT_GT(size.width, 0);
}

} // namespace
