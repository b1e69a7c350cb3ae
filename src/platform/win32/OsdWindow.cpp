// The on-screen timer window: a top-most tool window of a window class of its own, painted by
// its window procedure, made see-through as a layered window.
//
// The program declares itself aware of each monitor's DPI, so Windows does not stretch its
// windows: this one scales itself. Its place and size come in pixels at 96 DPI and are scaled to
// the primary monitor's DPI, and its font to that of the monitor it is on, also when it is dragged
// to another (WM_DPICHANGED).
#include "platform/Platform.h"

#include <windows.h>

#include <memory>

namespace platform {
namespace {

constexpr char kClassName[] = "TimerOSD";

constexpr int kDefaultDpi = USER_DEFAULT_SCREEN_DPI;
// The text's font at 96 DPI: a bold one with a cell 16 pixels high, as the system font is there.
constexpr int kFontCellHeight = 16;

// A system library looked up by name, loaded while the program runs.
class Library {
public:
    explicit Library(const wchar_t* name)
        : module(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    ~Library() {
        if (module != nullptr)
            FreeLibrary(module);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Function> Function Find(const char* name) const {
        return module == nullptr ? nullptr
                                 : reinterpret_cast<Function>(
                                       reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

private:
    HMODULE module;
};

// The DPI of the whole desktop, for systems without a DPI of each monitor (before Windows 8.1).
int SystemDpi() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return kDefaultDpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDefaultDpi;
}

int PrimaryMonitorDpi() {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const Library shcore(L"shcore.dll");
    static const auto getDpiForMonitor = shcore.Find<GetDpiForMonitorFn>("GetDpiForMonitor");
    UINT dpiX = 0, dpiY = 0;
    if (getDpiForMonitor != nullptr &&
        SUCCEEDED(getDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                                   0 /* MDT_EFFECTIVE_DPI */, &dpiX, &dpiY)) &&
        dpiY > 0)
        return static_cast<int>(dpiY);
    return SystemDpi();
}

// Windows 10 1607 on: the DPI of the monitor the window is on.
int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("USER32.DLL"), "GetDpiForWindow")));
    const UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(hwnd) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : PrimaryMonitorDpi();
}

// The text's font at a DPI: the face of the system's message font.
class TextFont {
public:
    explicit TextFont(int dpi) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        LOGFONTW face{};
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            face = metrics.lfMessageFont;
        face.lfHeight = MulDiv(kFontCellHeight, dpi, kDefaultDpi);
        face.lfWidth = 0;
        face.lfWeight = FW_BOLD;
        font = CreateFontIndirectW(&face);
    }
    ~TextFont() {
        if (font != nullptr)
            DeleteObject(font);
    }
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;
    HFONT Get() const { return font; }

private:
    HFONT font;
};

// The font of a window, which it owns from its creation to its destruction.
TextFont* FontOf(HWND hwnd) {
    return reinterpret_cast<TextFont*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void SetFont(HWND hwnd, int dpi) {
    std::unique_ptr<TextFont> previous(FontOf(hwnd));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TextFont(dpi)));
}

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
    HGDIOBJ systemFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    DrawTextA(dc, look.text.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, systemFont);
    EndPaint(hwnd, &paint);
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_CREATE:
        SetFont(hwnd, WindowDpi(hwnd));
        return 0;
    case WM_NCDESTROY: {
        std::unique_ptr<TextFont> font(FontOf(hwnd));
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcA(hwnd, nMsg, wParam, lParam);
    }
    case WM_GETFONT:
        return FontOf(hwnd) != nullptr ? reinterpret_cast<LRESULT>(FontOf(hwnd)->Get()) : 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: the system proposes the place and size there.
        const auto* proposed = reinterpret_cast<const RECT*>(lParam);
        SetFont(hwnd, HIWORD(wParam));
        SetWindowPos(hwnd, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
                     proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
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
    const int dpi = PrimaryMonitorDpi();
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, kDefaultDpi); };
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "Tavi OSD", WS_POPUP,
                                scaled(left), scaled(top), scaled(width), scaled(height), nullptr,
                                nullptr, module, nullptr);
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

// In pixels at 96 DPI, as the timer window's place.
ScreenSize GetScreenSize() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return {};
    const int dpi = PrimaryMonitorDpi();
    ScreenSize size{MulDiv(GetDeviceCaps(screen, HORZRES), kDefaultDpi, dpi),
                    MulDiv(GetDeviceCaps(screen, VERTRES), kDefaultDpi, dpi)};
    ReleaseDC(nullptr, screen);
    return size;
}

} // namespace platform
