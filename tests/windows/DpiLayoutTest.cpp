// The windows at the display's DPI. The Windows round runs these tests at 96 DPI with the others,
// and again at 144 and 192 DPI (150 % and 200 %: Wine's LogPixels, which at-dpi sets and names in
// PAUSEWELL_TEST_DPI). Every control lies inside its window, has the size its content asks for,
// shows its whole label in its own font, and hides no other; a picture of each window goes to
// screenshots/ in the build folder.
#include "AboutDlg.h"
#include "MoreMinutesDlg.h"
#include "RestTimeDlg.h"
#include "TaviFrm.h"
#include "WindowsFrame.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/statbox.h>

// After the toolkit's headers, which include the system's in their order.
#include <windows.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The DPI the test run asked for.
int AskedDpi() {
    const char* asked = std::getenv("PAUSEWELL_TEST_DPI");
    return asked != nullptr ? std::atoi(asked) : USER_DEFAULT_SCREEN_DPI;
}

void TakeMessages() {
    wxTheApp->ProcessPendingEvents();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Every control of the window, at any depth.
void CollectControls(wxWindow* parent, std::vector<wxWindow*>& controls) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        controls.push_back(child);
        CollectControls(child, controls);
    }
}

// The size a native control's label takes in the control's own font (its lines, as the control
// breaks them), with the box of a check box; none for other controls.
wxSize LabelSize(wxWindow* control) {
    const auto hwnd = static_cast<HWND>(control->GetHWND());
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    const std::wstring kind = className;
    const LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    if (kind != L"Static" && kind != L"Button")
        return {};
    const std::wstring label = control->GetLabel().ToStdWstring();
    if (label.empty())
        return {};
    HDC dc = GetDC(hwnd);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    RECT extent{};
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &extent,
              DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    if (kind == L"Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX))
        extent.right += GetSystemMetrics(SM_CXMENUCHECK);
    return {extent.right, extent.bottom};
}

void ExpectEveryControlFits(wxTopLevelWindow& window) {
    TakeMessages();
    const wxRect client(window.GetClientSize());
    std::vector<wxWindow*> controls;
    CollectControls(&window, controls);
    ASSERT_FALSE(controls.empty());
    for (wxWindow* control : controls) {
        SCOPED_TRACE(control->GetName() + " \"" + control->GetLabel() + "\"");
        const wxRect rect(window.ScreenToClient(control->GetScreenPosition()), control->GetSize());
        EXPECT_TRUE(client.Contains(rect)) << "outside the window";
        const wxSize best = control->GetBestSize();
        EXPECT_GE(rect.width, best.x);
        EXPECT_GE(rect.height, best.y);
        const wxSize label = LabelSize(control);
        EXPECT_LE(label.x, control->GetClientSize().x) << "the label is cut";
        EXPECT_LE(label.y, control->GetClientSize().y) << "the label is cut";
        for (wxWindow* other : control->GetParent()->GetChildren()) {
            if (other == control || other->IsTopLevel() ||
                !control->GetRect().Intersects(other->GetRect()))
                continue;
            const bool boxHoldsIt = (dynamic_cast<wxStaticBox*>(other) != nullptr &&
                                     other->GetRect().Contains(control->GetRect())) ||
                                    (dynamic_cast<wxStaticBox*>(control) != nullptr &&
                                     control->GetRect().Contains(other->GetRect()));
            EXPECT_TRUE(boxHoldsIt) << "overlaps " << other->GetName();
        }
    }
}

// The window's client area as a PNG file (8-bit RGB) in screenshots/ beside the tests' folder.
void SaveScreenshot(wxTopLevelWindow& window, const std::string& name) {
    window.Raise();
    window.Update();
    TakeMessages();
    const auto hwnd = static_cast<HWND>(window.GetHWND());
    RECT area{};
    GetClientRect(hwnd, &area);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const int width = area.right, height = area.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    GetDIBits(memory, picture, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const unsigned char* bgra = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            rows += {static_cast<char>(bgra[2]), static_cast<char>(bgra[1]),
                     static_cast<char>(bgra[0])};
        }
    }
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(rows.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                        static_cast<uLong>(rows.size()), 9),
              Z_OK);
    const auto bigEndian = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const auto chunk = [&](const std::string& kind, const std::string& data) {
        const std::string body = kind + data;
        return bigEndian(static_cast<uint32_t>(data.size())) + body +
               bigEndian(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
    };
    const std::string header =
        bigEndian(width) + bigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
        chunk("IDAT", std::string(packed.begin(), packed.begin() + packedSize)) + chunk("IEND", "");

    const std::string tests = platform::ProgramFilePath();
    const std::string testsFolder = tests.substr(0, tests.find_last_of('\\'));
    const std::string folder =
        testsFolder.substr(0, testsFolder.find_last_of('\\')) + "\\screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::ofstream(folder + "\\" + name + "-" + std::to_string(ScreenDpi()) + ".png",
                  std::ios::binary)
        << png;
}

class DpiLayout : public WindowsFrame {
protected:
    void SetUp() override {
        ASSERT_EQ(ScreenDpi(), AskedDpi()) << "the display's DPI did not take";
        WindowsFrame::SetUp();
    }

    // A dialog of the frame alone on the screen.
    void CheckDialog(wxDialog& dialog, const std::string& name) {
        frame->Show(false);
        dialog.Show(true);
        ExpectEveryControlFits(dialog);
        SaveScreenshot(dialog, name);
        dialog.Destroy();
    }
};

TEST_F(DpiLayout, SettingsWindowFits) {
    // Taller than the font, as the toolkit scales the font with the display.
    EXPECT_GE(frame->GetCharHeight() * USER_DEFAULT_SCREEN_DPI, 12 * ScreenDpi());
    ExpectEveryControlFits(*frame);
    SaveScreenshot(*frame, "settings");
}

TEST_F(DpiLayout, RestWindowFits) {
    auto* rest = new RestTimeDlg(frame, 1, "Rest time", wxDefaultPosition, wxDefaultSize,
                                 wxCAPTION | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);
    rest->SetLabelText("0:09:59");
    CheckDialog(*rest, "rest");
}

TEST_F(DpiLayout, OfferFits) {
    auto* offer = new MoreMinutesDlg(frame, 1, "5 more minutes", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                         wxDIALOG_NO_PARENT);
    CheckDialog(*offer, "offer");
}

TEST_F(DpiLayout, AboutDialogFits) {
    auto* about = new AboutDlg(frame, 1, "About", wxDefaultPosition, wxDefaultSize,
                               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);
    CheckDialog(*about, "about");
}

} // namespace
