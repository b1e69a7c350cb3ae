// The About dialog on a desktop: its icon as the screen shows it, and the keyboard.
#include "AboutDlg.h"
#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

namespace {

AboutDlg* NewAbout() {
    return new AboutDlg(nullptr, 1, "About", wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);
}

// How many opaque pixels of the picture the screen shows otherwise at the given place; -1 if
// the place cannot be read.
int PixelsShownOtherwise(const wxImage& picture, wxPoint place) {
    Display* display = XDisplay();
    XImage* shown = XGetImage(display, DefaultRootWindow(display), place.x, place.y,
                              static_cast<unsigned>(picture.GetWidth()),
                              static_cast<unsigned>(picture.GetHeight()), AllPlanes, ZPixmap);
    if (shown == nullptr)
        return -1;
    int differing = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            if (picture.HasAlpha() && picture.GetAlpha(x, y) != 255)
                continue;
            const unsigned long pixel = XGetPixel(shown, x, y); // 24-bit true colour: 0xRRGGBB
            const unsigned long wanted = (static_cast<unsigned long>(picture.GetRed(x, y)) << 16) |
                                         (static_cast<unsigned long>(picture.GetGreen(x, y)) << 8) |
                                         picture.GetBlue(x, y);
            differing += (pixel & 0xFFFFFF) != wanted;
        }
    XDestroyImage(shown);
    return differing;
}

TEST(AboutTest, IconIsDrawnInItsOwnColours) {
    AboutDlg* about = NewAbout();
    about->Show();
    wxBitmap icon;
    icon.CopyFromIcon(platform::LoadIconResource("ICON_MAIN"));
    const wxImage picture = icon.ConvertToImage();
    ASSERT_TRUE(picture.IsOk());
    int differing = -1;
    const bool drawn = WaitFor([&] {
        differing = PixelsShownOtherwise(picture, about->icon->GetScreenPosition());
        return differing == 0;
    });
    EXPECT_TRUE(drawn) << differing << " of the icon's pixels are drawn in other colours";
    about->Destroy();
    wxTheApp->ProcessIdle();
}

// Escape, and Return for the default button "Close", with the focus in the license as it opens.
TEST(AboutTest, EscapeAndReturnCloseTheDialog) {
    auto windowManager = StartWindowManager();
    for (KeySym key : {XK_Escape, XK_Return}) {
        SCOPED_TRACE(XKeysymToString(key));
        AboutDlg* about = NewAbout();
        // Once the dialog has the focus, a real key comes through the X server; should the
        // dialog not close, its run ends after ten seconds.
        Display* display = XDisplay();
        bool pressed = false;
        wxStopWatch waited;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!about->IsModal())
                return;
            if (waited.Time() > 10000) {
                about->EndModal(wxID_ABORT);
            } else if (!pressed && about->IsActive()) {
                const KeyCode code = XKeysymToKeycode(display, key);
                XTestFakeKeyEvent(display, code, True, CurrentTime);
                XTestFakeKeyEvent(display, code, False, CurrentTime);
                XFlush(display);
                pressed = true;
            }
        });
        poll.Start(50);
        const int result = about->ShowModal();
        poll.Stop();
        EXPECT_TRUE(pressed) << "the dialog never had the focus";
        EXPECT_EQ(result, wxID_CANCEL) << "the key left the dialog open";
        about->Destroy();
        wxTheApp->ProcessIdle();
    }
}

} // namespace
