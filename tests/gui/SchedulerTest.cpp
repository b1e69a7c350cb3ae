/*
 * Drives the frame through work periods and rests by calling its ticks directly, one for each
 * second of the countdown, so no test waits for real time. A test starts a frame with known
 * lengths, sets the boxes it needs, ticks to a chosen moment and then compares the frame's fields
 * and the recorded platform calls. The record is shared and keeps growing, so tests clear it
 * between phases to see what one phase added. Tests that loop over cases destroy the frame at the
 * end of each round, so the next case starts with a new one.
 */
#include "RestTimeDlg.h"
#include "support/FrameFixture.h"

#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

using Strings = std::vector<std::string>;

// The frame's counters hold the value that the next tick will show. After Start(1, 1) workTimeLeft
// is 59; the first tick shows 0:00:59 and leaves 58, and the sixtieth shows 0:00:00 and starts the
// rest.
class SchedulerTest : public FrameFixture {
protected:
    // A started frame with the given lengths, every rest action off, after "Apply".
    TaviFrm& Start(int workMinutes, int breakMinutes) {
        TaviFrm& f = StartFrame();
        f.spinWorkLength->SetValue(workMinutes);
        f.spinBreakLength->SetValue(breakMinutes);
        // With every action off, a test records only the calls of the boxes it turns on itself.
        for (wxCheckBox* box : {f.cbMonitor, f.cbLock, f.cbCtrlAltDel, f.cbMoreMinutes, f.cbWSLock,
                                f.cbNotify, f.cbSmartControl})
            box->SetValue(false);
        // The spin values count only from the next start of a period, so the click is what puts
        // the lengths above into effect.
        Click(&TaviFrm::btnApplyClick, f);
        // Drops whatever starting and applying recorded, so that tests can compare the whole
        // record with what follows.
        Calls().clear();
        return f;
    }
};

TEST_F(SchedulerTest, FortyMinutePeriodThenTenMinuteRest) {
    TaviFrm& f = Start(40, 10);
    Tick();
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:39:59");
    // Tick n of this period shows 2400 - n seconds, so after 1 + 2398 ticks one second is left.
    Tick(2398);
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:01");
    EXPECT_TRUE(f.isWorking);
    Tick(); // the 2400th tick shows 0:00:00 and starts the rest at its end
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:00");
    EXPECT_FALSE(f.isWorking);
    EXPECT_TRUE(f.isResting);
    ASSERT_NE(f.restDlg, nullptr);
    EXPECT_TRUE(f.restDlg->IsShown());
    Tick();
    EXPECT_EQ(f.editRestRemaining->GetValue(), "0:09:59");
    Tick(599); // the rest's last tick shows 0:00:00, then a new period starts
    EXPECT_EQ(f.editRestRemaining->GetValue(), "0:00:00");
    EXPECT_TRUE(f.isWorking);
    EXPECT_FALSE(f.isResting);
    EXPECT_EQ(f.restDlg, nullptr);
    // The new period is set up within the rest's last tick but not yet shown: 40 * 60 - 1 is what
    // the next tick will write.
    EXPECT_EQ(f.workTimeLeft, 2399);
    Tick();
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:39:59");
    EXPECT_EQ(f.editRestRemaining->GetValue(), "0:00:00"); // keeps its last text
}

TEST_F(SchedulerTest, AWindowShownAgainShowsTheCurrentTimesAtOnce) {
    TaviFrm& f = Start(1, 1);
    Tick();
    f.Show(false);
    Tick(4);
    // No tick comes between this call and the checks, so showing the window must itself bring both
    // fields up to date. Five ticks of 60 are gone, which gives 0:00:55.
    f.Show(true);
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:55");
    EXPECT_EQ(f.editRestRemaining->GetValue(), "0:00:00");
    Tick();
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:54") << "shown, every tick writes";

    f.Show(false);
    Tick(59); // the period's last 54 seconds and the rest's first five
    f.Show(true);
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:00");
    EXPECT_EQ(f.editRestRemaining->GetValue(), "0:00:55");
}

TEST_F(SchedulerTest, HoursAreNotPadded) {
    TaviFrm& f = Start(90, 10);
    Tick();
    EXPECT_EQ(f.editRemainingTime->GetValue(), "1:29:59");
}

TEST_F(SchedulerTest, OneMinutePeriodStaysBelowTheFirstTrayStep) {
    TaviFrm& f = Start(1, 1);
    Tick();
    EXPECT_EQ(f.workTimeLeft, 58);
    EXPECT_EQ(f.lastTrayPercent, 0); // 1 % elapsed
    Tick(5);                         // 6 ticks of 60: 10 %
    EXPECT_EQ(f.lastTrayPercent, 10);
}

TEST_F(SchedulerTest, TrayStepCatchesUpOneStepPerTick) {
    TaviFrm& f = Start(10, 1);
    Tick(60); // 10 % elapsed
    EXPECT_EQ(f.lastTrayPercent, 10);
    // The tray percentage is worked out from the spin value as it stands now, while the countdown
    // keeps the length it started with. Changing only the spin box therefore makes the percentage
    // jump from 10 to 90, and the step must follow by 10 in each tick.
    f.spinWorkLength->SetValue(90); // 539 s left of 5400: 90 % elapsed
    Tick();
    EXPECT_EQ(f.lastTrayPercent, 20);
    Tick();
    EXPECT_EQ(f.lastTrayPercent, 30);
}

TEST_F(SchedulerTest, NoticeOnlyInTheTickShowingTenSecondsWhenEnabledAndChecked) {
    struct Case {
        bool enabled, checked;
        size_t balloons;
    };
    for (Case c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        TaviFrm& f = Start(1, 1);
        // A box that is checked but disabled counts as off, which the third case shows.
        f.cbNotify->Enable(c.enabled);
        f.cbNotify->SetValue(c.checked);
        // The 49th tick shows 0:00:11, one second before the notice is due.
        Tick(49);
        EXPECT_TRUE(Calls().empty());
        Tick(); // shows 0:00:10
        EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:10");
        // Parentheses matter here: they build a list of c.balloons equal strings, which is empty
        // for 0.
        Strings expected(c.balloons, "Balloon(Pausewell|10 seconds remaining|5000)");
        EXPECT_EQ(Calls(), expected) << "enabled " << c.enabled << " checked " << c.checked;
        Tick(5);
        EXPECT_EQ(Calls(), expected);
        DestroyFrame();
    }
}

TEST_F(SchedulerTest, RestActionsInOrderAtStartAndEndOfRest) {
    struct Case {
        bool lock, allowUnlock, monitor, wsLock;
        // At the rest's start, and half a second later, when the monitor's delay runs out.
        Strings atStart, afterDelay, perRestTick, atEnd;
    };
    const Case cases[] = {
        {false, false, false, false, {}, {}, {}, {}},
        {true, false, false, false, {"BlockInput(1)"}, {}, {"BlockInput(1)"}, {"BlockInput(0)"}},
        {true, true, false, false, {"BlockInput(1)"}, {}, {}, {"BlockInput(0)"}},
        {false, false, true, false,
         {"MonitorOffLater(500)"}, {"MonitorPower(2)"}, {}, {"MonitorPower(-1)"}},
        {false, false, false, true, {"Lock()"}, {}, {}, {}},
        {true, false, true, true,
         {"BlockInput(1)", "MonitorOffLater(500)"},
         {"MonitorPower(2)", "Lock()"},
         {"BlockInput(1)"},
         {"MonitorPower(-1)", "BlockInput(0)"}},
    };
    for (const Case& c : cases) {
        TaviFrm& f = Start(1, 1);
        f.cbLock->SetValue(c.lock);
        // SetValue sends no click event, so the handler has to be called by hand.
        Click(&TaviFrm::cbLockClick, f);
        f.cbCtrlAltDel->SetValue(c.allowUnlock);
        f.cbMonitor->SetValue(c.monitor);
        f.cbWSLock->SetValue(c.wsLock);
        // The rest starts at the end of the 60th tick. No tick of the rest itself has run yet, so
        // the record holds the start actions without any renewal.
        Tick(60);
        ASSERT_TRUE(f.isResting);
        EXPECT_EQ(Calls(), c.atStart);
        Calls().clear();
        platform::fake::ElapseMonitorOffDelay();
        EXPECT_EQ(Calls(), c.afterDelay);
        Calls().clear();
        // Stops one tick short of the rest's 60, because the last one both renews the block and
        // ends the rest. Input is blocked anew in each tick only when cbCtrlAltDel is off.
        Tick(59);
        Strings renewals;
        for (int i = 0; i < 59; ++i)
            renewals.insert(renewals.end(), c.perRestTick.begin(), c.perRestTick.end());
        EXPECT_EQ(Calls(), renewals);
        Calls().clear();
        Tick();
        // In the last tick the renewal must come before the undo. The other way round,
        // BlockInput(1) would be the final call and input would stay blocked after the rest.
        Strings atEnd = c.perRestTick;
        atEnd.insert(atEnd.end(), c.atEnd.begin(), c.atEnd.end());
        EXPECT_EQ(Calls(), atEnd);
        EXPECT_TRUE(f.isWorking);
        DestroyFrame();
    }
}

// However the rest ends, it takes the pending monitor-off and workstation lock with it.
TEST_F(SchedulerTest, ARestEndedWithinHalfASecondLeavesMonitorAndWorkstationAlone) {
    for (const std::string end : {"apply", "disable", "quit"}) {
        TaviFrm& f = Start(1, 1);
        f.cbMonitor->SetValue(true);
        f.cbWSLock->SetValue(true);
        Tick(60);
        ASSERT_TRUE(f.isResting);
        if (end == "apply") {
            Click(&TaviFrm::btnApplyClick, f);
        } else if (end == "disable") {
            f.cbTimerEnabled->SetValue(false);
            Click(&TaviFrm::cbTimerEnabledClick, f);
        } else {
            DestroyFrame();
        }
        // Removes the calls made by the rest's start and its end, so anything recorded below could
        // come only from an action that was still pending.
        Calls().clear();
        platform::fake::ElapseMonitorOffDelay();
        EXPECT_EQ(Calls(), Strings{}) << end;
        // After "quit" the frame is already gone, so this call must also work without one.
        DestroyFrame();
    }
}

TEST_F(SchedulerTest, WorkstationLockNeedsTheControlEnabledAndTheFunction) {
    // Must be set before the frame starts, as the check below expects the box to be disabled from
    // the start.
    platform::fake::Set().lockAvailable = false;
    TaviFrm& f = Start(1, 1);
    EXPECT_FALSE(f.cbWSLock->IsEnabled());
    f.cbWSLock->SetValue(true);
    Tick(60);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(SchedulerTest, ApplyAndDisableEndARestAndSendTheUndoEvenWithoutOne) {
    struct Case {
        const char* action;
        bool duringRest;
        bool runningAfter;
    };
    for (Case c : {Case{"apply", true, true}, Case{"apply", false, true},
                   Case{"disable", true, false}, Case{"disable", false, false}}) {
        TaviFrm& f = Start(1, 1);
        f.cbLock->SetValue(true);
        f.cbMonitor->SetValue(true);
        if (c.duringRest) {
            // 60 ticks finish the period and one more runs inside the rest.
            Tick(61);
            ASSERT_NE(f.restDlg, nullptr);
        }
        // A marker text: if it is still there after disabling, nothing has written to the field.
        f.editRemainingTime->SetValue("frozen");
        Calls().clear();
        if (std::string(c.action) == "apply") {
            Click(&TaviFrm::btnApplyClick, f);
        } else {
            f.cbTimerEnabled->SetValue(false);
            Click(&TaviFrm::cbTimerEnabledClick, f);
        }
        EXPECT_EQ(Calls(), (Strings{"MonitorPower(-1)", "BlockInput(0)"}))
            << c.action << " during rest " << c.duringRest;
        EXPECT_EQ(f.restDlg, nullptr);
        EXPECT_FALSE(f.isResting);
        EXPECT_EQ(f.isWorking, c.runningAfter);
        EXPECT_EQ(f.timerUpdateControls->IsRunning(), c.runningAfter);
        if (c.runningAfter)
            EXPECT_EQ(f.workTimeLeft, 59);
        else
            EXPECT_EQ(f.editRemainingTime->GetValue(), "frozen");
        DestroyFrame();
    }
}

TEST_F(SchedulerTest, ReenablingStartsAFullPeriod) {
    TaviFrm& f = Start(2, 1);
    // Leaves 89 in the counter. The 119 expected at the end shows that enabling starts afresh and
    // does not resume.
    Tick(30);
    f.cbTimerEnabled->SetValue(false);
    Click(&TaviFrm::cbTimerEnabledClick, f);
    f.cbTimerEnabled->SetValue(true);
    Click(&TaviFrm::cbTimerEnabledClick, f);
    EXPECT_TRUE(f.timerUpdateControls->IsRunning());
    EXPECT_EQ(f.workTimeLeft, 119);
}

TEST_F(SchedulerTest, NewLengthsTakeEffectAtTheNextStart) {
    TaviFrm& f = Start(1, 1);
    f.spinWorkLength->SetValue(3);
    f.spinBreakLength->SetValue(2);
    // The rest reads its length only when it starts, so it already gets the new two minutes, and
    // the period after it gets the new three.
    Tick(60); // the running period keeps its length
    ASSERT_TRUE(f.isResting);
    EXPECT_EQ(f.restTimeLeft, 119);
    Tick(120);
    EXPECT_EQ(f.workTimeLeft, 179);
}

TEST_F(SchedulerTest, FiveMoreMinutesOnceAndTheNoticeAgain) {
    TaviFrm& f = Start(2, 1);
    f.cbNotify->SetValue(true);
    f.cbMoreMinutes->SetValue(true);
    Tick(56); // the tick showing 0:01:04 is the 56th of 120
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:01:04");
    EXPECT_FALSE(f.canOfferMoreMinutes) << "the offer opens in this tick";
    // The counter stands at 63 after the tick that showed 0:01:04. Five minutes more make it 363,
    // which the next tick shows as 0:06:03.
    f.GetMoreMinutes(5);
    Tick();
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:06:03");
    // 363 - 353 = 10, the second of the notice. The countdown has passed 0:01:04 again on the way,
    // yet the record below holds a single offer.
    Tick(353);
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:10");
    EXPECT_EQ(Calls(), (Strings{"Announce(Pausewell - 5 more minutes?)",
                                "Balloon(Pausewell|10 seconds remaining|5000)"}));
}

TEST_F(SchedulerTest, OfferNeedsItsCheckBox) {
    TaviFrm& f = Start(1, 1);
    f.cbMoreMinutes->SetValue(false);
    // Already below 0:01:04, but with the box off the offer is not used up. Once the box is
    // checked, the very next tick makes it, so the offer is not tied to one exact second.
    Tick();
    EXPECT_TRUE(f.canOfferMoreMinutes);
    f.cbMoreMinutes->SetValue(true);
    Tick();
    EXPECT_FALSE(f.canOfferMoreMinutes);
}

// The box telling of a refused notice opens after the tick, as a real one would run its own
// message loop: the ticks that come while it is open count on, the rest starts on time, and a
// refusal while it is open adds no second box.
TEST_F(SchedulerTest, ARefusedNoticeIsToldAfterTheTickWhileTheCountGoesOn) {
    TaviFrm& f = Start(1, 1);
    f.cbNotify->SetValue(true);
    platform::fake::Set().balloonResult = false;
    platform::fake::Set().balloonError = 1231;
    bool restOnTime = false, workingAgain = false;
    int boxes = 0;
    platform::fake::Set().onMessageBox = [&] {
        // The second box returns at once; otherwise the ticks below would run again inside it.
        if (++boxes > 1)
            return;
        Tick(9); // 0:00:09 ... 0:00:01
        EXPECT_FALSE(f.isResting);
        Tick(); // 0:00:00, and the rest
        restOnTime = f.isResting;
        // 60 ticks end the rest and 50 lead to the next 0:00:10, where the notice is refused a
        // second time and 9 is left.
        Tick(60 + 50); // the rest, then the next period to its notice
        workingAgain = f.isWorking && f.workTimeLeft == 9;
        // Runs anything that second refusal may have queued while the first box is still open, so
        // a wrongly queued box would show up in the count.
        wxTheApp->ProcessPendingEvents();
    };
    Tick(50); // the notice at 0:00:10 is refused
    EXPECT_EQ(boxes, 0) << "no box inside the tick";
    EXPECT_EQ(f.workTimeLeft, 9);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(restOnTime) << "the rest starts on time under the box";
    EXPECT_TRUE(workingAgain);
    EXPECT_EQ(Calls(), (Strings{"Balloon(Pausewell|10 seconds remaining|5000)",
                                "MessageBox(Error 1231|error)",
                                "Balloon(Pausewell|10 seconds remaining|5000)"}))
        << "the second refusal, while the box was open, opened none";

    Calls().clear();
    // The counter stands at 9 again: 10 ticks end this period, 60 make up the rest and 50 reach
    // the next notice, so exactly one more refusal occurs.
    Tick(60 + 60); // once the box is closed, a refusal is told again
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(boxes, 2);
}

TEST_F(SchedulerTest, RestWindowClosedByARequestIsForgotten) {
    TaviFrm& f = Start(1, 1);
    Tick(60);
    ASSERT_NE(f.restDlg, nullptr);
    f.restDlg->Close(true);
    wxTheApp->ProcessIdle(); // the window goes at idle time
    EXPECT_EQ(f.restDlg, nullptr);
    // The rest's countdown does not depend on its window, so its 60 ticks still lead to a new
    // period.
    Tick(60); // the rest goes on and ends as usual
    EXPECT_TRUE(f.isWorking);
}

} // namespace
