// The settings window under GNOME's window manager (mutter for X11), which keeps no notification
// area: a close minimizes the window, and it must stay so through the program's other windows
// until the user or a notification area that comes later takes it.
#include "DesktopSupport.h"
#include "MoreMinutesDlg.h"
#include "RestTimeDlg.h"
#include "support/ScratchConfigFolder.h"
#include "TaskBar.h"
#include "TaviFrm.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

Window TransientParent(Window window) {
    Window parent = None;
    XGetTransientForHint(XDisplay(), window, &parent);
    return parent;
}

// Whether the first window is stacked above the second, as the window manager lists them.
bool StackedAbove(Window upper, Window lower) {
    int upperIndex = -1, lowerIndex = -1;
    for (long index = 0; index < 64; ++index) {
        Window item = PropertyItem(DefaultRootWindow(XDisplay()), "_NET_CLIENT_LIST_STACKING",
                                   XA_WINDOW, index);
        if (item == upper)
            upperIndex = static_cast<int>(index);
        if (item == lower)
            lowerIndex = static_cast<int>(index);
    }
    return upperIndex > lowerIndex && lowerIndex >= 0;
}

MoreMinutesDlg* OpenOffer() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* offer = dynamic_cast<MoreMinutesDlg*>(window))
            return offer;
    return nullptr;
}

// Waits until the window manager has handled all that the program asked of it, and the toolkit
// has taken in its answers.
void LetTheWindowManagerAnswer() {
    ASSERT_TRUE(WindowManagerAnswers());
    XSync(XDisplay(), False);
    WaitFor([] { return true; });
}

void Tick(TaviFrm& frame) {
    wxTimerEvent tick(*frame.timerUpdateControls);
    frame.timerUpdateControlsTimer(tick);
}

// At a login where the program starts before the panel with "Minimize on run": the window waits
// minimized through an offer and a rest, moves into the notification area once one comes, and
// the area's "Settings" and double click bring it back in front of the user's other windows,
// from there or from the minimized state.
TEST(MinimizedWindowTest, UnderMutterItStaysMinimizedUntilTheUserOrAnAreaThatComesTakesIt) {
    ScratchConfigFolder scratchFolder;
    auto windowManager = StartMutter();
    auto* editor = new wxFrame(nullptr, wxID_ANY, "the user's editor");
    editor->Show();
    TaviFrm frame(nullptr, 1, "Tavi");
    const auto window = [&] { return XidOf(frame); };
    frame.Show(true);
    frame.Close();
    ASSERT_TRUE(WaitFor([&] { return WmState(window()) == IconicState; }));

    frame.cbMoreMinutes->SetValue(true);
    frame.StartPeriod();
    frame.workTimeLeft = 64;
    Tick(frame);
    MoreMinutesDlg* offer = OpenOffer();
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Managed(XidOf(*offer)); }));
    LetTheWindowManagerAnswer();
    EXPECT_EQ(WmState(window()), IconicState) << "the offer brought the window back";
    EXPECT_EQ(TransientParent(XidOf(*offer)), static_cast<Window>(None));
    EXPECT_TRUE(HasState(XidOf(*offer), "_NET_WM_STATE_ABOVE"));
    offer->Close();

    frame.workTimeLeft = 0;
    Tick(frame);
    ASSERT_NE(frame.restDlg, nullptr);
    const Window rest = XidOf(*frame.restDlg);
    ASSERT_TRUE(WaitFor([&] { return Managed(rest); }));
    LetTheWindowManagerAnswer();
    EXPECT_EQ(WmState(window()), IconicState) << "the rest brought the window back";
    EXPECT_EQ(TransientParent(rest), static_cast<Window>(None));
    EXPECT_TRUE(HasState(rest, "_NET_WM_STATE_ABOVE"));
    frame.StopRest();
    LetTheWindowManagerAnswer();
    EXPECT_EQ(WmState(window()), IconicState);

    auto trayHost = StartTrayHost();
    EXPECT_TRUE(WaitFor([&] { return WmState(window()) == WithdrawnState; }))
        << "the window stays minimized beside the notification area";
    EXPECT_FALSE(frame.IsShown());

    struct Case {
        const char* name;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"Settings, from the notification area",
         [&] {
             wxCommandEvent settings;
             frame.taskBarIcon->OnMenuRestore(settings);
         }},
        {"Settings, from the minimized state",
         [&] {
             frame.Iconize(true);
             ASSERT_TRUE(WaitFor([&] { return WmState(window()) == IconicState; }));
             wxCommandEvent settings;
             frame.taskBarIcon->OnMenuRestore(settings);
         }},
        {"double click, from the minimized state",
         [&] {
             frame.Iconize(true);
             ASSERT_TRUE(WaitFor([&] { return WmState(window()) == IconicState; }));
             wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DCLICK, frame.taskBarIcon);
             frame.taskBarIcon->OnLeftButtonDClick(click);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestActivation(XidOf(*editor));
        ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == XidOf(*editor); }));

        c.restore();
        const auto inFront = [&] {
            return WmState(window()) == NormalState && ActiveWindow() == window() &&
                   StackedAbove(window(), XidOf(*editor));
        };
        EXPECT_TRUE(WaitFor(inFront))
            << "state " << WmState(window()) << ", active window " << ActiveWindow();
        EXPECT_TRUE(frame.IsShown());
        EXPECT_FALSE(frame.IsIconized());
    }
    editor->Destroy();
    trayHost.reset();
}

} // namespace
