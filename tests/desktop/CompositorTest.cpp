// The on-screen timer under a real compositing manager, Debian's picom on the test's own X
// server: with transparency on, the screen shows the timer mixed with the window behind it by
// the chosen level, read back as pixels.
#include "DesktopSupport.h"
#include "support/ScratchConfigFolder.h"
#include "TaviFrm.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/Xutil.h>

namespace {

struct Rgb {
    unsigned red, green, blue;
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "(" << colour.red << "," << colour.green << "," << colour.blue << ")";
}

// Whether every channel is within the rounding of a compositor's mix.
bool Near(const Rgb& a, const Rgb& b) {
    auto close = [](unsigned x, unsigned y) { return std::abs(int(x) - int(y)) <= 2; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

// The front colour over the one behind at an opacity of alpha out of 255.
Rgb Mix(const Rgb& front, const Rgb& behind, unsigned alpha) {
    auto channel = [alpha](unsigned f, unsigned b) {
        return (f * alpha + b * (255 - alpha)) / 255;
    };
    return {channel(front.red, behind.red), channel(front.green, behind.green),
            channel(front.blue, behind.blue)};
}

// What the screen shows at a point: the root window with everything on it, as the compositing
// manager has painted it.
Rgb ScreenPixel(int x, int y) {
    Display* display = XDisplay();
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {999, 999, 999};
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<unsigned>((pixel >> 16) & 0xFF), static_cast<unsigned>((pixel >> 8) & 0xFF),
            static_cast<unsigned>(pixel & 0xFF)};
}

// The top-level window of the given name; None when there is none.
Window TopLevelNamed(const std::string& name) {
    Display* display = XDisplay();
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char* windowName = nullptr;
        if (XFetchName(display, children[i], &windowName) && windowName != nullptr) {
            if (name == windowName)
                found = children[i];
            XFree(windowName);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

const Rgb kBehind{20, 60, 200};
const Rgb kTimerBackground{240, 120, 10};

class PicomTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No configuration of the machine's or the user's: no shadows, no fading.
        picom = std::make_unique<ChildProcess>(
            std::vector<std::string>{"picom", "--config", "/dev/null", "--backend", "xrender"});
        Display* display = XDisplay();
        const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
        ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(display, selection) != None; }))
            << "picom did not start";

        // A window of a known colour over the screen's lower right, where the timer stands.
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        XSetWindowAttributes attributes{};
        attributes.background_pixel = (kBehind.red << 16) | (kBehind.green << 8) | kBehind.blue;
        attributes.override_redirect = True;
        behind = XCreateWindow(display, DefaultRootWindow(display), width / 2, height / 2,
                               static_cast<unsigned>(width / 2), static_cast<unsigned>(height / 2),
                               0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWOverrideRedirect, &attributes);
        XMapRaised(display, behind);
        XSync(display, False);
    }

    void TearDown() override {
        delete frame;
        wxTheApp->ProcessIdle();
        if (behind != None)
            XDestroyWindow(XDisplay(), behind);
    }

    ScratchConfigFolder scratchFolder;
    std::unique_ptr<ChildProcess> picom;
    Window behind = None;
    TaviFrm* frame = nullptr;
};

TEST_F(PicomTest, TheTimerIsSeeThroughOnScreenByItsTransparencyLevel) {
    // The main window as at start-up, its ticks the test's, then "On-screen timer" ticked with
    // the background colour chosen.
    frame = new TaviFrm(nullptr, 1, "Tavi");
    frame->LoadAndApplySettings();
    frame->timerUpdateControls->Stop();
    frame->btnBGColor->SetBackgroundColour(
        wxColour(kTimerBackground.red, kTimerBackground.green, kTimerBackground.blue));
    frame->cbOSD->SetValue(true);
    wxCommandEvent click;
    frame->cbOSDClick(click);
    Window timer = None;
    ASSERT_TRUE(WaitFor([&] { return (timer = TopLevelNamed("Tavi OSD")) != None; }));
    int left = 0, top = 0;
    Window child = None;
    XTranslateCoordinates(XDisplay(), timer, DefaultRootWindow(XDisplay()), 0, 0, &left, &top,
                          &child);

    // Beside the timer, the window behind it as it is: no shadow.
    EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(left - 3, top - 3), kBehind); }))
        << "beside the timer: " << ScreenPixel(left - 3, top - 3);

    // The slider's level times two is the opacity in percent.
    struct Case {
        bool transparent;
        int level;
        unsigned alpha;
    };
    for (Case c : {Case{false, 25, 255}, Case{true, 25, 127}, Case{true, 35, 178},
                   Case{true, 50, 255}, Case{true, 0, 0}, Case{false, 0, 255}}) {
        frame->cbTransparent->SetValue(c.transparent);
        frame->slTransparency->SetValue(c.level);
        frame->cbTransparentClick(click);
        const Rgb expected = Mix(kTimerBackground, kBehind, c.alpha);
        // Inside the timer's frame, off its text.
        EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(left + 4, top + 4), expected); }))
            << "transparency " << (c.transparent ? "on" : "off") << ", level " << c.level
            << ": the screen shows " << ScreenPixel(left + 4, top + 4) << ", not " << expected;
    }
}

} // namespace
