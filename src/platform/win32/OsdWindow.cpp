// The on-screen timer window: a top-most tool window of a window class of its own, painted by
// its window procedure, made see-through as a layered window.
#include "platform/Platform.h"

#include <windows.h>

namespace platform {
namespace {

constexpr char kClassName[] = "TimerOSD";

// The window procedure paints from this alone; every timer window shares it.
OsdPaintSource paintSource = nullptr;

using SetLayeredWindowAttributesPtr = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
SetLayeredWindowAttributesPtr setLayeredWindowAttributes = nullptr;

class SolidBrush {
public:
    explicit SolidBrush(COLORREF colour) : brush(CreateSolidBrush(colour)) {}
    ~SolidBrush() { DeleteObject(brush); }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    HBRUSH Get() const { return brush; }

private:
    HBRUSH brush;
};

void Paint(HWND hwnd) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT rect{};
    GetClientRect(hwnd, &rect);
    OsdLook look = paintSource();
    SolidBrush background(look.backgroundColour);
    SolidBrush frame(look.textColour);
    FillRect(dc, &rect, background.Get());
    FrameRect(dc, &rect, frame.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.textColour);
    DrawTextA(dc, look.text.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &paint);
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_CREATE:
    case WM_DESTROY:
    case WM_COMMAND:
        // The message loop is the toolkit's: no quit message.
        return 0;
    case WM_LBUTTONDOWN:
        // A press anywhere acts as one on a caption: the system's move loop drags the window.
        SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return DefWindowProcA(hwnd, nMsg, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, nMsg, wParam, lParam);
    }
}

class Win32OsdWindow final : public OsdWindow {
public:
    explicit Win32OsdWindow(HWND hwnd) : hwnd(hwnd) {}
    // A window that a close request has destroyed makes these calls fail without effect.
    ~Win32OsdWindow() override { DestroyWindow(hwnd); }
    Win32OsdWindow(const Win32OsdWindow&) = delete;
    Win32OsdWindow& operator=(const Win32OsdWindow&) = delete;

    void Show(bool show) override {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        UpdateWindow(hwnd);
    }

    void Invalidate() override { InvalidateRgn(hwnd, nullptr, FALSE); }

    void SetLayered(bool layered) override {
        LONG style = GetWindowLongA(hwnd, GWL_EXSTYLE);
        if (layered)
            SetWindowLongA(hwnd, GWL_EXSTYLE, style | WS_EX_LAYERED);
        else if ((style & WS_EX_LAYERED) != 0)
            SetWindowLongA(hwnd, GWL_EXSTYLE, style & ~WS_EX_LAYERED);
    }

    bool SetOpacity(uint8_t alpha) override {
        return setLayeredWindowAttributes != nullptr &&
               setLayeredWindowAttributes(hwnd, 0, alpha, LWA_ALPHA) != FALSE;
    }

private:
    HWND hwnd;
};

bool SetWindowOpacity(OsdWindow& window, uint8_t alpha) {
    return window.SetOpacity(alpha);
}

} // namespace

std::unique_ptr<OsdWindow> CreateOsdWindow(void* instance, int left, int top, int width, int height,
                                           OsdPaintSource paint) {
    paintSource = paint;
    auto module = static_cast<HINSTANCE>(instance);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = module;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW);
    windowClass.lpszClassName = kClassName;
    // A later window finds the class registered already and goes on.
    RegisterClassExA(&windowClass);
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "Tavi OSD", WS_POPUP,
                                left, top, width, height, nullptr, nullptr, module, nullptr);
    if (hwnd == nullptr)
        return nullptr;
    return std::make_unique<Win32OsdWindow>(hwnd);
}

SetLayeredWindowAttributesFn FindSetLayeredWindowAttributes() {
    setLayeredWindowAttributes = nullptr;
    if (HMODULE user32 = GetModuleHandleA("USER32.DLL"))
        setLayeredWindowAttributes = reinterpret_cast<SetLayeredWindowAttributesPtr>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
    return setLayeredWindowAttributes != nullptr ? &SetWindowOpacity : nullptr;
}

ScreenSize GetScreenSize() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return {};
    ScreenSize size{GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES)};
    ReleaseDC(nullptr, screen);
    return size;
}

} // namespace platform
