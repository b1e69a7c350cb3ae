/*
 * Checks the main frame from construction to quitting: which controls the panel holds, how they
 * are laid out, how the working period counts down and what closing and quitting do. Answers of
 * the system come from the platform fake, so a test that depends on them sets them before the step
 * that asks. ConstructFrame gives a frame whose timer is still stopped, while StartFrame gives a
 * shown one that is already counting. Time passes through Tick, and destruction takes effect when
 * the application processes idle work. A test that lets the toolkit delete the frame must also
 * clear the fixture's frame pointer.
 */
#include "support/FrameFixture.h"
#include "TaskBar.h"

#include <string>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace {

using Strings = std::vector<std::string>;

class MainWindowTest : public FrameFixture {};

// One expected control. A null label means the label is not compared, as for spin and text fields,
// while an empty one must really be empty. A null tooltip is compared and means that the control
// has none.
struct ControlRow {
    int id;
    const char* name;
    const char* label;
    const char* tooltip;
    bool enabled;
};

// Every control of the panel, its label with its access key.
const ControlRow kControls[] = {
    {1010, "groupBox", "Basic Settings", nullptr, true},
    {1011, "groupBox", "Current status", nullptr, true},
    {1031, "groupBox", "Rest options", nullptr, true},
    {1012, "WxStaticText1", "&Make", nullptr, true},
    {1013, "WxStaticText2", "min. &break every", nullptr, true},
    {1014, "wxSpinCtrl", nullptr, nullptr, true},
    {1015, "wxSpinCtrl", nullptr, nullptr, true},
    {1016, "WxStaticText3", "min.", nullptr, true},
    {1017, "cbMonitor", "&Turn off monitor", "Turns off monitor while rest", true},
    {1021, "cbTimerEnabled", "&Enabled", "Main program switch", true},
    {1023, "WxStaticText4", "Time &remainig until next rest:", nullptr, true},
    {1024, "editRemainingTime", nullptr, nullptr, true},
    {1028, "WxStaticText5", "Rest time remaining:", nullptr, true},
    {1029, "editRestRemaining", nullptr, nullptr, true},
    {1030, "cbOSD", "&On-screen timer",
     "Enables or disables on screen timer that displays remainig working time", true},
    {1032, "groupBox", "OSD Settings", nullptr, true},
    {1035, "cbTransparent", "Transparent OS&D (Win2000/XP Only)", "Enables traspatrency of OSD. ",
     false},
    {1036, "slTransparency", nullptr, "Transparency level of the OSD", false},
    {1042, "WxStaticText6", "&Font color:", nullptr, true},
    {1045, "btnFontColor", "", "Selects font color of the OSD", true},
    {1046, "WxStaticText7", "B&G color:", nullptr, true},
    {1047, "btnBGColor", "", "Selects background color of the OSD", true},
    {1048, "btnExit", "&Quit", nullptr, true},
    {1049, "cbLock", "&Lock keyboard and mouse",
     "Disables keyboard and mouse. It is possible to unlock computer by pressing Ctrl-Alt-Del",
     true},
    {1050, "cbMoreMinutes", "\"&5 more minutes\" dialog",
     "If this option is selected then one minute before the end of the working period you will "
     "be asked to take 5 minute more to finish urgent tasks",
     true},
    {1051, "cbCtrlAltDel", "Allow &Ctrl+Alt+Del unlock",
     "If you disable this option then you will not be able to unlock computer even with "
     "Ctrl-Alt-Del  till the end of the rest period",
     false},
    {1052, "btnApply", "&Apply", "Applies new settings and starts new working period", true},
    {1053, "cbSmartControl", "&Smart time control (using user idle)",
     "If keyboard and mouse are idle more than rest period length then this time counts as the "
     "rest and new working period starts when user returns to PC (NT/2000/XP)",
     true},
    // Without a lock function, with the reason after its tooltip.
    {1054, "cbWSLock", "Lock &workstation ",
     "Lock computer when rest period starts. Works only on NT/2000/XP\nUnavailable: no session "
     "lock here",
     false},
    {1064, "cbWaitWhileBusy", "Wait during &presentations and calls",
     "A rest that falls while another program's full-screen window has the focus, the desktop's "
     "do-not-disturb is on or a camera is in use waits until that ends, at most one more working "
     "period",
     true},
    {1055, "cbAbout", "Abo&ut", nullptr, true},
    {1056, "WxHyperLinkCtrl1", "Rules of healthy work at the computer", nullptr, true},
    {1057, "cbMinimize", "Minimi&ze on run", nullptr, true},
    {1058, "cbNotify", "&Notify before rest",
     "Displays balloon tooltip 10 seconds before rest period start", false},
    {1062, "cbStartAtLogin", "Start at log&in", "Starts Pausewell when you log in to your desktop",
     true},
};

TEST_F(MainWindowTest, ControlsAsCreatedBeforeTheSystemIsAsked) {
    // An old system: no layered windows or balloons, no lock function.
    platform::fake::Set().isNt = false;
    // Set before construction, because the frame already takes these answers into account when
    // ConstructFrame returns. They are why the transparency, balloon and workstation lock rows
    // expect disabled controls.
    platform::fake::Set().lockAvailable = false;
    TaviFrm& f = ConstructFrame();
    EXPECT_EQ(f.GetTitle(), "Pausewell");
    EXPECT_EQ(f.mainPanel->GetId(), 1009);
    EXPECT_EQ(f.mainPanel->GetName(), "panel");
    // The lookup by id below would miss a control added to the panel without a row here; the equal
    // count catches it. It is an ASSERT because the table is useless once the two differ.
    ASSERT_EQ(f.mainPanel->GetChildren().size(), std::size(kControls));
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        wxWindow* child = f.mainPanel->FindWindow(row.id);
        // Has to stop the test, since the checks below dereference the pointer.
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetName(), row.name);
        if (row.label != nullptr) {
            EXPECT_EQ(child->GetLabel(), wxString::FromUTF8(row.label));
        }
        EXPECT_EQ(child->GetToolTipText(), row.tooltip ? wxString::FromUTF8(row.tooltip) : "");
        EXPECT_EQ(child->IsEnabled(), row.enabled);
    }
    EXPECT_EQ(f.spinBreakLength->GetValue(), 10);
    EXPECT_EQ(f.spinBreakLength->GetMin(), 1);
    EXPECT_EQ(f.spinBreakLength->GetMax(), 30);
    // This is the value from construction alone. A started frame counts from 45 minutes, as the
    // start-up test shows.
    EXPECT_EQ(f.spinWorkLength->GetValue(), 40);
    EXPECT_EQ(f.spinWorkLength->GetMin(), 1);
    EXPECT_EQ(f.spinWorkLength->GetMax(), 90);
    EXPECT_EQ(f.slTransparency->GetMin(), 0);
    // The OSD doubles the slider's value into a percentage, so 50 is fully opaque and 25 becomes
    // 50 percent, an opacity byte of 127.
    EXPECT_EQ(f.slTransparency->GetMax(), 50);
    EXPECT_EQ(f.slTransparency->GetValue(), 0);
    EXPECT_EQ(f.btnFontColor->GetBackgroundColour(), wxColour(255, 255, 0));
    EXPECT_EQ(f.btnBGColor->GetBackgroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:00");
    EXPECT_FALSE(f.editRemainingTime->IsEditable());
    EXPECT_FALSE(f.editRestRemaining->IsEditable());
    EXPECT_TRUE(f.WxHyperLinkCtrl1->GetFont().GetUnderlined());
    // Counting must not begin with construction; the timer runs once the frame has been started.
    EXPECT_FALSE(f.timerUpdateControls->IsRunning());
    EXPECT_FALSE(f.HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(f.HasFlag(wxMAXIMIZE_BOX));
}

// Counterpart of the test above: the same construction with the fake's default answers enables the
// controls that were disabled there for want of a system feature.
TEST_F(MainWindowTest, SystemFeaturesEnableTheirControls) {
    TaviFrm& f = ConstructFrame(); // the fake answers a current system with a lock function
    EXPECT_TRUE(f.cbTransparent->IsEnabled());
    EXPECT_TRUE(f.slTransparency->IsEnabled());
    EXPECT_TRUE(f.cbNotify->IsEnabled());
    EXPECT_TRUE(f.cbWSLock->IsEnabled());
    // The check box and this pointer belong together: the option may be offered when there is a
    // function to call.
    EXPECT_NE(m_pLockWorkStation, nullptr);
}

// Compares each control with its siblings, so a longer label or a larger font that makes two of
// them collide fails here with both names in the message.
TEST_F(MainWindowTest, EveryControlHasItsSizeAndNoneHidesAnother) {
    TaviFrm& f = StartFrame();
    wxSize client = f.mainPanel->GetClientSize();
    std::vector<wxWindow*> controls(f.mainPanel->GetChildren().begin(),
                                    f.mainPanel->GetChildren().end());
    for (wxWindow* control : controls) {
        SCOPED_TRACE(control->GetName() + " " + control->GetLabel());
        wxRect rect = control->GetRect();
        // The best size is what the toolkit computes for the current font and label, so a smaller
        // control would cut off its content.
        wxSize best = control->GetBestSize();
        EXPECT_GE(rect.width, best.x);
        EXPECT_GE(rect.height, best.y);
        EXPECT_TRUE(wxRect(client).Contains(rect)) << "outside the window";
        for (wxWindow* other : controls) {
            if (other == control || !rect.Intersects(other->GetRect()))
                continue;
            // Group boxes are siblings of the controls they frame, not their parents, so their
            // rectangles do overlap. That is accepted only when the box encloses the other
            // rectangle completely. Each pair is visited from both sides, hence the test in both
            // directions; a control that sticks out over the edge of a box still fails.
            bool boxHoldsIt = (dynamic_cast<wxStaticBox*>(other) != nullptr &&
                               other->GetRect().Contains(rect)) ||
                              (dynamic_cast<wxStaticBox*>(control) != nullptr &&
                               rect.Contains(other->GetRect()));
            EXPECT_TRUE(boxHoldsIt) << "overlaps " << other->GetName() << " "
                                    << other->GetLabel();
        }
    }
    // The panel fills the frame, so being inside the panel above also means being inside the
    // window.
    EXPECT_EQ(f.GetClientSize(), f.mainPanel->GetSize());
}

TEST_F(MainWindowTest, StartUpCountsAWorkingPeriod) {
    TaviFrm& f = StartFrame();
    EXPECT_TRUE(f.IsShown());
    EXPECT_TRUE(f.cbTimerEnabled->GetValue());
    EXPECT_TRUE(f.timerUpdateControls->IsRunning());
    EXPECT_EQ(f.timerUpdateControls->GetInterval(), 1000);
    EXPECT_TRUE(f.isWorking);
    // Starting already counts one second: with 45 minutes set, 60 * 45 - 1 = 2699 seconds are
    // left.
    EXPECT_EQ(f.workTimeLeft, 60 * f.spinWorkLength->GetValue() - 1);
    Tick();
    // A tick writes the time before it takes off its second, so the field shows the 2699 seconds
    // from the start, 44 * 60 + 59, while the counter moves on to 2698.
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:44:59");
}

TEST_F(MainWindowTest, ClosingHidesAndCountingGoesOn) {
    TaviFrm& f = StartFrame();
    // The second round makes sure that a frame shown again after a close can be closed the same
    // way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(f.Close(false));
        EXPECT_FALSE(f.IsShown());
        EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(&f));
        f.Show(true);
    }
    f.Close(true); // even a forced close only hides
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(&f));
    Tick();
    // 2699 after the start less the one tick: the hidden frame goes on counting.
    EXPECT_EQ(f.workTimeLeft, 2698);
}

TEST_F(MainWindowTest, WithoutANotificationAreaClosingMinimizes) {
    TaviFrm& f = StartFrame();
    // Changed after the start, so the frame has to ask at the moment of closing and not rely on an
    // earlier answer.
    platform::fake::Set().notificationAreaAvailable = false;
    f.Close(false);
    EXPECT_TRUE(f.IsShown()) << "minimized, not hidden"; // Xvfb has no window manager to iconify
}

TEST_F(MainWindowTest, QuitAndTheQuitSignalDestroyTheFrame) {
    for (bool bySignal : {false, true}) {
        TaviFrm& f = StartFrame();
        if (bySignal) {
            platform::fake::RaiseQuitSignal();
        } else {
            Click(&TaviFrm::btnExitClick, f);
        }
        // Destruction is only scheduled here. The object stays valid until idle processing, so the
        // tick below may still use it.
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(&f));
        Tick(); // a tick arriving before the frame goes changes nothing
        EXPECT_EQ(f.workTimeLeft, 2699);
        wxTheApp->ProcessIdle();
        // Otherwise the fixture would carry a dangling pointer into the next round.
        frame = nullptr; // deleted by the toolkit
    }
}

// Both can come while a dialog of the frame runs modally: the tray's menu still opens then.
TEST_F(MainWindowTest, QuitSignalAndTheTraysQuitEndAModalRunFirst) {
    for (const char* way : {"quit signal", "tray's Quit"}) {
        TaviFrm& f = StartFrame();
        // Queued before the dialog opens, so that it runs inside the dialog's modal loop, which
        // Click below enters and does not leave by itself.
        wxTheApp->CallAfter([&f, way] {
            if (way == std::string("quit signal")) {
                platform::fake::RaiseQuitSignal();
            } else {
                wxCommandEvent quit(wxEVT_MENU, 10002);
                f.taskBarIcon->ProcessEvent(quit);
            }
        });
        Click(&TaviFrm::cbAboutClick, f); // would never return if the run were left going
        // Quitting during a modal run only ends that run. Destroying the frame at once would pull
        // it away from under the dialog code still on the stack.
        EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(&f)) << way << ": not while it ran";
        wxIdleEvent idle;
        // No event loop runs in the test, so the idle event in which the frame completes the
        // postponed quit is delivered by hand.
        f.ProcessWindowEvent(idle);
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(&f)) << way;
        wxTheApp->ProcessIdle();
        frame = nullptr;
    }
}

} // namespace
