// The real windows under one desktop setting of fonts, scaling and theme (own-setting-desktop
// names it): every text within its control's visible part, no two controls touching, links that
// can be read against their background, an on-screen timer at the desktop's scale. The windows
// are laid out once for all the checks of the setting.
#include "AboutDlg.h"
#include "DesktopSupport.h"
#include "MoreMinutesDlg.h"
#include "RestTimeDlg.h"
#include "SharedWindows.h"
#include "TaviFrm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"
#include "support/XWindowPixels.h"

namespace {

double ExpectedScale() {
    const char* scale = std::getenv("PAUSEWELL_EXPECTED_SCALE");
    return scale != nullptr ? std::atof(scale) : 1.0;
}

// The screen's pixels of a rectangle, as 0xRRGGBB.
std::vector<unsigned long> ScreenPixels(const wxRect& rect) {
    Display* display = XDisplay();
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

double Luminance(unsigned long pixel) {
    const auto linear = [](unsigned long channel) {
        const double value = channel / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((pixel >> 16) & 0xFF) + 0.7152 * linear((pixel >> 8) & 0xFF) +
           0.0722 * linear(pixel & 0xFF);
}

double Contrast(unsigned long a, unsigned long b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// The contrast of the text drawn in the rectangle against its background: the background is the
// commonest pixel, the text's colour the one that stands out most from it (the inside of a glyph,
// free of the blending at its edges).
double TextContrast(const wxRect& rect) {
    const std::vector<unsigned long> pixels = ScreenPixels(rect);
    std::map<unsigned long, int> counts;
    for (unsigned long pixel : pixels)
        ++counts[pixel];
    if (counts.empty())
        return 0;
    const unsigned long background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    double most = 1;
    for (const auto& [pixel, count] : counts)
        most = std::max(most, Contrast(pixel, background));
    return most;
}

// The rows of a window's pixels that differ from the corner's colour, top and bottom: the height
// of what is drawn on its background.
int InkHeight(Window window) {
    Display* display = XDisplay();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    // Inside the frame: its colour is the text's.
    const int frame = static_cast<int>(std::lround(ExpectedScale())) + 1;
    const unsigned long background = XGetPixel(image, frame, frame);
    int top = -1;
    int bottom = -1;
    for (int y = frame; y < attributes.height - frame; ++y)
        for (int x = frame; x < attributes.width - frame; ++x)
            if (XGetPixel(image, x, y) != background) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    XDestroyImage(image);
    return top < 0 ? 0 : bottom - top + 1;
}

Window TopLevelNamed(const char* wanted) {
    Display* display = XDisplay();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name != nullptr) {
                if (std::string(name) == wanted)
                    found = children[i];
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

// Every control of the window, at any depth.
void CollectControls(wxWindow& parent, std::vector<wxWindow*>& controls) {
    for (wxWindow* child : parent.GetChildren()) {
        if (child->IsTopLevel())
            continue;
        controls.push_back(child);
        CollectControls(*child, controls);
    }
}

// Each control at least as large as its text needs with the setting's font (the size the toolkit
// asks for it), within its window, and apart from every other but the box around it.
void ExpectEveryTextShown(wxTopLevelWindow& window) {
    SCOPED_TRACE(window.GetTitle());
    const wxRect client(window.GetClientSize());
    std::vector<wxWindow*> controls;
    CollectControls(window, controls);
    ASSERT_FALSE(controls.empty());
    for (wxWindow* control : controls) {
        SCOPED_TRACE(control->GetName() + " \"" + control->GetLabel() + "\"");
        const wxRect rect(window.ScreenToClient(control->GetScreenPosition()), control->GetSize());
        EXPECT_TRUE(client.Contains(rect)) << "outside the window";
        const wxSize best = control->GetBestSize();
        EXPECT_GE(rect.width, best.x) << "its text is cut";
        EXPECT_GE(rect.height, best.y) << "its text is cut";
        for (wxWindow* other : control->GetParent()->GetChildren()) {
            if (other == control || other->IsTopLevel())
                continue;
            const wxRect otherRect = other->GetRect();
            // Touching counts: the rectangles are grown by one pixel.
            if (!control->GetRect().Inflate(1, 1).Intersects(otherRect))
                continue;
            const bool boxHoldsIt = (dynamic_cast<wxStaticBox*>(other) != nullptr &&
                                     otherRect.Contains(control->GetRect())) ||
                                    (dynamic_cast<wxStaticBox*>(control) != nullptr &&
                                     control->GetRect().Contains(otherRect));
            EXPECT_TRUE(boxHoldsIt) << "touches " << other->GetName();
        }
    }
}

// Whether the whole text of a multi-line text control is in view, no scrolling needed.
bool WholeTextInView(wxTextCtrl& text) {
    return text.GetScrollRange(wxVERTICAL) <= text.GetScrollThumb(wxVERTICAL);
}

class Readable : public ::testing::Test {
protected:
    // The windows once for the whole setting, apart from each other on the screen.
    static void SetUpTestSuite() {
        windows.Make(wxPoint(600, 0), wxPoint(0, 0));
        frame = windows.frame;
        about = windows.about;
        rest = new RestTimeDlg(frame, 1, "Rest time", wxDefaultPosition, wxDefaultSize,
                               wxCAPTION | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);
        rest->Move(0, 600);
        rest->Show();
        rest->SetLabelText("0:10:00");
        frame->cbOSD->SetValue(true);
        wxCommandEvent blank;
        frame->cbOSDClick(blank);
        WaitFor([] { return rest->IsShownOnScreen() && TopLevelNamed("Tavi OSD") != None; });
        // Drawn at least once.
        wxMilliSleep(300);
        WaitFor([] { return true; });
    }

    static void TearDownTestSuite() {
        rest->Destroy();
        windows.Release();
    }

    static SharedWindows windows;
    static TaviFrm* frame;
    static AboutDlg* about;
    static RestTimeDlg* rest;
};

SharedWindows Readable::windows;
TaviFrm* Readable::frame = nullptr;
AboutDlg* Readable::about = nullptr;
RestTimeDlg* Readable::rest = nullptr;

TEST_F(Readable, EveryTextIsShownAndNoControlsTouch) {
    ExpectEveryTextShown(*frame);
    ExpectEveryTextShown(*about);
    ExpectEveryTextShown(*rest);
}

// Shown by itself: in its corner it would cover the on-screen timer.
TEST_F(Readable, TheOfferShowsItsWholeText) {
    auto* offer = new MoreMinutesDlg(frame, 1, "5 more minutes", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                         wxDIALOG_NO_PARENT);
    offer->ShowWarning();
    offer->timerClose.Stop();
    ASSERT_TRUE(WaitFor([offer] { return offer->IsShownOnScreen(); }));
    // The text view lays its text out in its own time.
    bool inView = false;
    WaitFor([&] {
        inView =
            WholeTextInView(*offer->memoText) && offer->memoText->GetScrollRange(wxVERTICAL) > 0;
        return inView;
    });
    EXPECT_TRUE(inView) << "lines of " << offer->memoText->GetScrollRange(wxVERTICAL)
                        << " pixels in a box of " << offer->memoText->GetScrollThumb(wxVERTICAL);
    ExpectEveryTextShown(*offer);
    offer->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(Readable, LinksStandOutFromTheirBackground) {
    for (wxHyperlinkCtrl* link :
         {frame->WxHyperLinkCtrl1, about->WxHyperLinkCtrl1, about->WxHyperLinkCtrl2}) {
        SCOPED_TRACE(link->GetLabel());
        const double contrast = TextContrast(link->GetScreenRect());
        EXPECT_GE(contrast, 4.5);
    }
}

TEST_F(Readable, TheOnScreenTimerTakesTheDesktopsScale) {
    const Window timer = TopLevelNamed("Tavi OSD");
    ASSERT_NE(timer, None);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(XDisplay(), timer, &attributes));
    const double scale = ExpectedScale();
    EXPECT_GE(attributes.width, std::lround(100 * scale));
    EXPECT_GE(attributes.height, std::lround(30 * scale));
    // Its text grows with it: digits at least 9 pixels high at 96 DPI.
    EXPECT_GE(InkHeight(timer), 9 * scale);
}

} // namespace
