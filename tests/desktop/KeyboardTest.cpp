// The settings window and the offer by keyboard alone, with real keys through the X server: Tab
// goes through the window as it is laid out, the access keys reach their controls, the link shows
// its focus and opens with Return, Escape closes the offer.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "MoreMinutesDlg.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

void Press(KeySym key, bool withAlt = false) {
    Display* display = XDisplay();
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode code = XKeysymToKeycode(display, key);
    if (withAlt)
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (withAlt)
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
    XFlush(display);
}

// The window that has the focus, as the toolkit sees it; its name, or "" for none.
std::string Focused() {
    wxWindow* focus = wxWindow::FindFocus();
    // A spin control's text part.
    while (focus != nullptr && focus->GetName().empty())
        focus = focus->GetParent();
    return focus != nullptr ? focus->GetName().ToStdString() : "";
}

// Waits for the focus to move to the named window; false when it does not.
bool FocusReaches(wxWindow* window) {
    return WaitFor([window] {
        return wxWindow::FindFocus() == window ||
               (wxWindow::FindFocus() != nullptr && wxWindow::FindFocus()->GetParent() == window);
    });
}

// The screen's pixels of a rectangle.
std::string ScreenPixels(const wxRect& rect) {
    Display* display = XDisplay();
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return "";
    std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

class KeyboardTest : public DesktopFrameFixture {
protected:
    void SetUp() override {
        windowManager = StartWindowManager();
        StartFrame();
        ASSERT_TRUE(WaitFor([this] { return frame->IsActive(); })) << "the window has no focus";
    }

    std::unique_ptr<ChildProcess> windowManager;
};

// The order a reader of the window takes: the four boxes from the top left to the bottom right,
// each row by row from the left, then the buttons below them from the left.
std::vector<wxWindow*> LayoutOrder(wxPanel& panel) {
    std::vector<wxStaticBox*> boxes;
    std::vector<wxWindow*> controls;
    for (wxWindow* child : panel.GetChildren()) {
        if (auto* box = dynamic_cast<wxStaticBox*>(child))
            boxes.push_back(box);
        else if (child->IsEnabled() && child->CanAcceptFocusFromKeyboard())
            controls.push_back(child);
    }
    const auto boxOf = [&boxes](wxWindow* control) {
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i]->GetRect().Contains(control->GetRect()))
                return static_cast<int>(i);
        return static_cast<int>(boxes.size()); // the row below the boxes
    };
    std::sort(boxes.begin(), boxes.end(), [](wxWindow* a, wxWindow* b) {
        return a->GetRect().GetBottom() < b->GetRect().GetTop() ||
               (a->GetRect().GetTop() < b->GetRect().GetBottom() &&
                a->GetRect().GetLeft() < b->GetRect().GetLeft());
    });
    std::sort(controls.begin(), controls.end(), [&boxOf](wxWindow* a, wxWindow* b) {
        const wxRect ra = a->GetRect();
        const wxRect rb = b->GetRect();
        if (boxOf(a) != boxOf(b))
            return boxOf(a) < boxOf(b);
        const bool sameRow = ra.GetTop() < rb.GetBottom() && rb.GetTop() < ra.GetBottom();
        return sameRow ? ra.GetLeft() < rb.GetLeft() : ra.GetTop() < rb.GetTop();
    });
    return controls;
}

TEST_F(KeyboardTest, TabGoesThroughTheWindowAsItIsLaidOut) {
    const std::vector<wxWindow*> order = LayoutOrder(*frame->mainPanel);
    ASSERT_GT(order.size(), 10u);
    const wxRect link = frame->WxHyperLinkCtrl1->GetScreenRect();
    const std::string linkUnfocused = ScreenPixels(link);
    order.front()->SetFocus();
    ASSERT_TRUE(FocusReaches(order.front()));
    for (size_t i = 1; i <= order.size(); ++i) {
        wxWindow* next = order[i % order.size()]; // round to the first again
        Press(XK_Tab);
        EXPECT_TRUE(FocusReaches(next)) << "after " << order[i - 1]->GetName() << " came "
                                        << Focused() << ", not " << next->GetName();
        if (next == frame->WxHyperLinkCtrl1) {
            EXPECT_TRUE(WaitFor([&] { return ScreenPixels(link) != linkUnfocused; }))
                << "the focused link shows no focus ring";
        }
    }
}

TEST_F(KeyboardTest, AccessKeysReachTheirControls) {
    struct Case {
        KeySym key;
        wxWindow* focused;
    };
    // (The colour labels' keys press their buttons, which opens the colour dialog.)
    for (const Case& c : {Case{XK_m, frame->spinBreakLength}, Case{XK_b, frame->spinWorkLength},
                          Case{XK_r, frame->editRemainingTime}}) {
        SCOPED_TRACE(XKeysymToString(c.key));
        Press(c.key, true);
        EXPECT_TRUE(FocusReaches(c.focused)) << "the focus is on " << Focused();
    }
    // A check box's own key checks it.
    const bool minimize = frame->cbMinimize->GetValue();
    Press(XK_z, true);
    EXPECT_TRUE(WaitFor([&] { return frame->cbMinimize->GetValue() != minimize; }));
}

TEST_F(KeyboardTest, ReturnOpensTheLink) {
    bool opened = false;
    // Handled here, the link opens no browser.
    frame->WxHyperLinkCtrl1->Bind(wxEVT_HYPERLINK, [&](wxHyperlinkEvent&) { opened = true; });
    frame->WxHyperLinkCtrl1->SetFocus();
    ASSERT_TRUE(FocusReaches(frame->WxHyperLinkCtrl1));
    Press(XK_Return);
    EXPECT_TRUE(WaitFor([&] { return opened; }));
}

TEST_F(KeyboardTest, EscapeClosesTheOfferWithoutMoreMinutes) {
    auto* offer = new MoreMinutesDlg(frame, 1, "5 more minutes", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                         wxDIALOG_NO_PARENT);
    bool gone = false;
    offer->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        gone = gone || event.GetEventObject() == offer;
        event.Skip();
    });
    offer->ShowWarning();
    ASSERT_TRUE(WaitFor([&] { return offer->IsShownOnScreen(); }));
    // The user goes to it, as with Alt+Tab.
    RequestActivation(XidOf(*offer));
    ASSERT_TRUE(WaitFor([&] { return offer->IsActive(); }));
    const int32_t workLeft = frame->workTimeLeft;
    Press(XK_Escape);
    EXPECT_TRUE(WaitFor([&] {
        wxTheApp->ProcessIdle();
        return gone;
    })) << "Escape left the offer open";
    EXPECT_EQ(frame->workTimeLeft, workLeft);
}

} // namespace
