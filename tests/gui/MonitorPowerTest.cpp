/*
 * Checks how a rest switches the monitor off and how its power settings come back, using the calls
 * recorded by the platform fake. Both tests shorten work and rest to one minute, apply that, and
 * tick 60 times to reach the rest dialog. The log is cleared before each step under test, so a
 * comparison covers the calls of that step alone.
 */
#include "RestTimeDlg.h"
#include "support/FrameFixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>

namespace {

using Strings = std::vector<std::string>;

class MonitorPowerTest : public FrameFixture {};

TEST_F(MonitorPowerTest, TheOptionAndTheRestActionsFollowWhetherTheMonitorCanBeSwitched) {
    struct Case {
        bool available;
        Strings atStart, atEnd;
    };
    const Case cases[] = {
        {true, {"MonitorOffLater(500)"}, {"MonitorPower(-1)"}},
        {false, {}, {}},
    };
    for (const Case& c : cases) {
        // Set before the frame starts, because the option's enabled state is checked right after
        // it.
        platform::fake::Set().monitorPowerAvailable = c.available;
        TaviFrm& f = StartFrame();
        EXPECT_EQ(f.cbMonitor->IsEnabled(), c.available);
        EXPECT_TRUE(f.cbMonitor->GetValue()) << "the stored choice stays as it was";
        f.spinWorkLength->SetValue(1);
        f.spinBreakLength->SetValue(1);
        // The log is compared as a whole, so options that could add calls or disturb the count are
        // turned off.
        for (wxCheckBox* box : {f.cbLock, f.cbWSLock, f.cbNotify, f.cbSmartControl})
            box->SetValue(false);
        Click(&TaviFrm::btnApplyClick, f);
        EXPECT_EQ(Calls(), c.atEnd) << "Apply undoes a rest even without one";
        Calls().clear();

        Tick(60);
        ASSERT_NE(f.restDlg, nullptr);
        // Only the delayed request is logged. The delay is not elapsed in this test, so the
        // monitor has not gone off yet.
        EXPECT_EQ(Calls(), c.atStart);
        auto* monitorOff = wxDynamicCast(f.restDlg->FindWindow("btnMonitorOff"), wxButton);
        ASSERT_NE(monitorOff, nullptr);
        EXPECT_EQ(monitorOff->IsEnabled(), c.available);
        Calls().clear();
        // Sixty ticks use up the one-minute rest and bring the next working period.
        Tick(60);
        EXPECT_TRUE(f.isWorking);
        EXPECT_EQ(Calls(), c.atEnd);
        DestroyFrame();
    }
}

// The monitor may go off in a rest with the option clear, or with the option cleared before the
// rest ends: the power settings changed for it are put back all the same, at the rest's end or
// at a quit.
TEST_F(MonitorPowerTest, WhatSwitchingTheMonitorOffChangedIsPutBackWhateverTheOptionShows) {
    // ByButton presses the rest dialog's button with the option clear; ByOption has the option set
    // when the rest starts, so the rest itself asks for it.
    enum class Off { ByButton, ByOption };
    enum class End { Tick, Apply, Disable, Quit };
    struct Case {
        const char* name;
        Off off;
        End end;
    };
    const Case cases[] = {
        {"button with the option clear, rest runs out", Off::ByButton, End::Tick},
        {"button with the option clear, Apply", Off::ByButton, End::Apply},
        {"option cleared during the rest, rest runs out", Off::ByOption, End::Tick},
        {"option cleared during the rest, Enabled cleared", Off::ByOption, End::Disable},
        {"button with the option clear, quit", Off::ByButton, End::Quit},
        {"option cleared during the rest, quit", Off::ByOption, End::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::fake::Reset();
        TaviFrm& f = StartFrame();
        f.spinWorkLength->SetValue(1);
        f.spinBreakLength->SetValue(1);
        for (wxCheckBox* box : {f.cbLock, f.cbWSLock, f.cbNotify, f.cbSmartControl})
            box->SetValue(false);
        f.cbMonitor->SetValue(c.off == Off::ByOption);
        Click(&TaviFrm::btnApplyClick, f);
        Tick(60);
        ASSERT_NE(f.restDlg, nullptr);
        if (c.off == Off::ByButton) {
            wxWindow* button = f.restDlg->FindWindow("btnMonitorOff");
            // Handled synchronously, so the request is pending when the delay is elapsed below.
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            button->ProcessWindowEvent(click);
        }
        // The monitor goes off half a second after the rest starts or the button is pressed.
        platform::fake::ElapseMonitorOffDelay();
        // Cleared for both ways, so the end of the rest cannot tell from the check box that the
        // monitor went off.
        f.cbMonitor->SetValue(false);
        Calls().clear();

        switch (c.end) {
        case End::Tick:
            Tick(60);
            EXPECT_TRUE(f.isWorking);
            break;
        case End::Apply:
            Click(&TaviFrm::btnApplyClick, f);
            break;
        case End::Disable:
            f.cbTimerEnabled->SetValue(false);
            Click(&TaviFrm::cbTimerEnabledClick, f);
            break;
        case End::Quit:
            DestroyFrame();
            break;
        }
        // Exactly one restore and nothing else, however the rest ended. It is compared before the
        // frame is destroyed below, so except in the quit cases the restore must come from the
        // ending itself.
        EXPECT_EQ(Calls(), Strings{"RestoreMonitorPower()"});
        DestroyFrame();
    }
}

} // namespace
