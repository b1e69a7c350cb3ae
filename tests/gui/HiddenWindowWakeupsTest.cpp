// In the tray the frame wakes only for the ticks that can be seen or that depend on the moment
// they run; the ticks between run together at that wakeup, or when the window is shown. Seen
// from outside, nothing may differ from a tick every second.
#include "support/FrameFixture.h"

#include <map>
#include <sstream>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

namespace fake = platform::fake;

constexpr int kWorkMinutes = 10;
constexpr int kBreakMinutes = 2;
constexpr int kReturn = 400;
// Up to the middle of the second rest after the return.
constexpr int kSeconds = 2 * 60 * (kWorkMinutes + kBreakMinutes) + kReturn - 60;

// Input at these seconds: after 131 an idle spell outlasts the rest and stops the period; the
// return starts a new one, and from then on the user is busy.
bool InputAt(int second) {
    return second == 5 || second == 130 || second == 131 ||
           (second >= kReturn && second % 100 == 0);
}

class HiddenWindowWakeupsTest : public FrameFixture {
protected:
    TaviFrm& StartHidden() {
        TaviFrm& f = StartFrame();
        f.spinWorkLength->SetValue(kWorkMinutes);
        f.spinBreakLength->SetValue(kBreakMinutes);
        for (wxCheckBox* box : {f.cbMonitor, f.cbLock, f.cbWSLock, f.cbCtrlAltDel})
            box->SetValue(false);
        for (wxCheckBox* box : {f.cbMoreMinutes, f.cbNotify})
            box->SetValue(true);
        f.cbSmartControl->SetValue(true);
        Click(&TaviFrm::cbSmartControlClick, f);
        Click(&TaviFrm::btnApplyClick, f);
        f.Show(false);
        Calls().clear();
        return f;
    }

    // A tick at second 1, after which the frame plans a quiet run.
    TaviFrm& StartQuietRun() {
        TaviFrm& f = StartHidden();
        SetClocks(1);
        Tick();
        return f;
    }

    // Away for as long as a rest after a tick at second 1, with the window shown or hidden: the
    // timer that runs finds the spell, and the period stops.
    TaviFrm& StartHeldForTheUser(bool shown) {
        SetClocks(0);
        TaviFrm& f = StartQuietRun();
        f.Show(shown);
        SetClocks(2 * 60 + 1);
        wxTimerEvent event(*f.timerUpdateControls);
        if (f.timerUpdateControls->IsRunning())
            f.timerUpdateControlsTimer(event);
        else
            f.quietTimerElapsed(event);
        return f;
    }

    // Suspends of the system during a quiet run, with the rest 2 minutes long.
    struct Suspend {
        const char* name;
        int sleptSeconds;
        bool countsAsRest;
    };
    static constexpr Suspend kSuspends[] = {{"slept an hour", 3600, true},
                                            {"slept a minute", 60, false}};

    static void SetClocks(int second) {
        fake::Set().tickCount = 1000u * static_cast<uint32_t>(second);
        fake::Set().monotonicMilliseconds = 1000 * second;
    }

    // The input up to the given second, each at its own moment: input between two wakeups
    // reaches the hooks at once, as it does on the system.
    static void InputsUpTo(int second, int& next) {
        for (; next <= second; ++next) {
            if (InputAt(next)) {
                SetClocks(next);
                fake::FireKeyboardEvent();
            }
        }
    }

    // What a user of the hidden window can see: the state of the tray picture and the windows,
    // and the calls made since the last look.
    struct Look {
        std::string visible;
        std::string calls;
        std::string counts; // behind the hidden fields
        bool operator==(const Look& other) const {
            return visible == other.visible && calls == other.calls && counts == other.counts;
        }
    };

    static Look LookAt(TaviFrm& f) {
        Look look;
        std::ostringstream visible, calls, counts;
        visible << "working " << f.isWorking << ", resting " << f.isResting << ", tray "
                << f.lastTrayPercent << ", offer left " << f.canOfferMoreMinutes << ", rest window "
                << (f.restDlg != nullptr);
        for (const std::string& call : fake::Calls())
            calls << call << ' ';
        fake::Calls().clear();
        counts << "work left " << f.workTimeLeft << ", rest left " << f.restTimeLeft;
        return Look{visible.str(), calls.str(), counts.str()};
    }
};

TEST_F(HiddenWindowWakeupsTest, AtEveryWakeupTheScheduleIsWhereATickEverySecondWouldHaveIt) {
    // A tick every second, by hand.
    std::map<int, Look> everySecond;
    {
        TaviFrm& f = StartHidden();
        int nextInput = 1;
        for (int second = 1; second <= kSeconds; ++second) {
            InputsUpTo(second, nextInput);
            SetClocks(second);
            Tick();
            everySecond[second] = LookAt(f);
        }
        DestroyFrame();
    }

    // The frame's own timers, each fired at the moment it was set for; held by an idle spell,
    // the frame runs no timer, and the user's input wakes it.
    TaviFrm& f = StartHidden();
    int second = 0, wakeups = 0, nextInput = 1;
    wxTimerEvent event(*f.timerUpdateControls);
    for (;;) {
        int wake = second + 1;
        if (f.waitingForReturn) {
            ASSERT_FALSE(f.timerUpdateControls->IsRunning() || f.quietTimer->IsRunning())
                << "a timer while held at second " << second;
            ASSERT_TRUE(fake::IsInputReportedAtOnce());
            while (!InputAt(wake) && wake <= kSeconds)
                ++wake;
        } else {
            ASSERT_TRUE(f.timerUpdateControls->IsRunning() || f.quietTimer->IsRunning())
                << "no timer at second " << second;
            ASSERT_FALSE(fake::IsInputReportedAtOnce()) << "at second " << second;
            if (!f.timerUpdateControls->IsRunning())
                wake = second + f.quietTimer->GetInterval() / 1000;
            ASSERT_GT(wake, second);
        }
        if (wake > kSeconds)
            break;
        InputsUpTo(wake, nextInput);
        SetClocks(wake);
        if (f.waitingForReturn)
            wxTheApp->ProcessPendingEvents();
        else if (f.timerUpdateControls->IsRunning())
            f.timerUpdateControlsTimer(event);
        else
            f.quietTimerElapsed(event);
        // Nothing that can be seen happened in the seconds without a wakeup.
        for (int skipped = second + 1; skipped < wake && second > 0; ++skipped) {
            ASSERT_EQ(everySecond[skipped].visible, everySecond[second].visible)
                << "at second " << skipped << ", after a wakeup at " << second;
            ASSERT_EQ(everySecond[skipped].calls, "") << "at second " << skipped;
        }
        second = wake;
        ++wakeups;
        Look look = LookAt(f);
        const Look& expected = everySecond[second];
        ASSERT_TRUE(look == expected)
            << "at second " << second << ": " << look.counts << ", " << look.visible << ", "
            << look.calls << "; expected " << expected.counts << ", " << expected.visible << ", "
            << expected.calls;
    }
    // The rests run every second; the rest of the time nearly never.
    EXPECT_LT(wakeups, kSeconds / 2) << wakeups << " wakeups";
    EXPECT_TRUE(f.isResting) << "the run ends in the second rest";
}

TEST_F(HiddenWindowWakeupsTest, ShowingTheWindowRunsTheTicksDueAndKeepsThePlaceInTheSecond) {
    TaviFrm& f = StartHidden();
    SetClocks(1);
    Tick();
    ASSERT_FALSE(f.timerUpdateControls->IsRunning());
    ASSERT_TRUE(f.quietTimer->IsRunning());
    const int32_t leftAfterFirstTick = f.workTimeLeft;

    // 3.4 s later: three ticks were due.
    fake::Set().monotonicMilliseconds = 4400;
    f.Show(true);
    EXPECT_EQ(f.workTimeLeft, leftAfterFirstTick - 3);
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:09:56");
    EXPECT_TRUE(f.quietTimer->IsRunning());
    EXPECT_EQ(f.quietTimer->GetInterval(), 600);

    // The fifth tick comes with the rest of the second; the one-second timer takes over.
    fake::Set().monotonicMilliseconds = 5000;
    wxTimerEvent event(*f.quietTimer);
    f.quietTimerElapsed(event);
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:09:55");
    EXPECT_FALSE(f.quietTimer->IsRunning());
    EXPECT_TRUE(f.timerUpdateControls->IsRunning());
    EXPECT_EQ(f.timerUpdateControls->GetInterval(), 1000);
}

TEST_F(HiddenWindowWakeupsTest, WhatShowsTheTimeKeepsTheTimerAtOneSecond) {
    struct Case {
        const char* what;
        std::function<void(TaviFrm&)> make;
    };
    for (const Case& c : {
             Case{"the window shown", [](TaviFrm& f) { f.Show(true); }},
             Case{"the on-screen timer",
                  [](TaviFrm& f) {
                      f.cbOSD->SetValue(true);
                      Click(&TaviFrm::cbOSDClick, f);
                  }},
             Case{"a rest", [](TaviFrm& f) { f.workTimeLeft = 0; }},
         }) {
        TaviFrm& f = StartHidden();
        c.make(f);
        Tick(2);
        EXPECT_TRUE(f.timerUpdateControls->IsRunning()) << c.what;
        EXPECT_FALSE(f.quietTimer->IsRunning()) << c.what;
        DestroyFrame();
    }
}

TEST_F(HiddenWindowWakeupsTest, UncheckingEnabledStopsAQuietRunToo) {
    TaviFrm& f = StartHidden();
    Tick();
    ASSERT_TRUE(f.quietTimer->IsRunning());
    f.cbTimerEnabled->SetValue(false);
    Click(&TaviFrm::cbTimerEnabledClick, f);
    EXPECT_FALSE(f.quietTimer->IsRunning());
    EXPECT_FALSE(f.timerUpdateControls->IsRunning());
    Tick();
    EXPECT_FALSE(f.quietTimer->IsRunning()) << "a tick does not restart a stopped schedule";
    EXPECT_FALSE(f.timerUpdateControls->IsRunning());
}

// While the system sleeps the timers' clock stands still and the tick count goes on: the first
// input after waking may reach the tracker before the wakeup the quiet run planned for before the
// spell could reach a rest.
TEST_F(HiddenWindowWakeupsTest, ASpellTheSystemSleptThroughCountsAsARestAtTheFirstInputAfterIt) {
    for (const Suspend& c : kSuspends) {
        SCOPED_TRACE(c.name);
        TaviFrm& f = StartQuietRun();
        ASSERT_TRUE(f.quietTimer->IsRunning());
        const int workLeft = f.workTimeLeft;

        // Nine seconds awake, in which the quiet run's ticks are due, then the suspend.
        SetClocks(10);
        fake::Set().tickCount += 1000u * static_cast<uint32_t>(c.sleptSeconds);
        fake::FireKeyboardEvent();
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(f.isWorking, !c.countsAsRest);
        EXPECT_EQ(f.quietTimer->IsRunning(), !c.countsAsRest);
        EXPECT_EQ(f.workTimeLeft, c.countsAsRest ? workLeft - 9 : workLeft)
            << "the ticks due before the spell's end ran first, and no others";
        if (c.countsAsRest) {
            ASSERT_TRUE(f.timerUpdateControls->IsRunning());
            Tick();
            EXPECT_TRUE(f.isWorking);
            EXPECT_EQ(f.workTimeLeft, 60 * kWorkMinutes - 2) << "a new, full period";
        }
        DestroyFrame();
    }
}

// Keys reach the hooks only when the time is read: a wake from a suspend ends the quiet run
// within a second, so that an idle spell the system slept through counts as a rest before the
// user is back, as it does with the window shown.
TEST_F(HiddenWindowWakeupsTest, AWakeFromASuspendEndsTheQuietRunWithinASecond) {
    for (const Suspend& c : kSuspends) {
        SCOPED_TRACE(c.name);
        TaviFrm& f = StartQuietRun();
        ASSERT_GT(f.quietTimer->GetInterval(), 1000);
        const int workLeft = f.workTimeLeft;

        // Two seconds awake, then the suspend.
        SetClocks(3);
        fake::Set().tickCount += 1000u * static_cast<uint32_t>(c.sleptSeconds);
        fake::ResumeSystem();
        ASSERT_TRUE(f.quietTimer->IsRunning());
        EXPECT_LE(f.quietTimer->GetInterval(), 1000);

        fake::Set().monotonicMilliseconds += f.quietTimer->GetInterval();
        fake::Set().tickCount += static_cast<uint32_t>(f.quietTimer->GetInterval());
        wxTimerEvent wakeup(*f.quietTimer);
        f.quietTimerElapsed(wakeup);
        EXPECT_EQ(f.isWorking, !c.countsAsRest);
        if (!c.countsAsRest) {
            EXPECT_EQ(f.workTimeLeft, workLeft - 3) << "a tick for every second awake";
        }
        DestroyFrame();
    }
}

// Held by an idle spell, the schedule has nothing to count until the user is back: no timer runs,
// shown or in the tray, and the first input, reported as it comes, starts the new period at once.
TEST_F(HiddenWindowWakeupsTest, AnAbsentUserCostsNoTimerAndTheFirstInputStartsThePeriodAtOnce) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "window shown" : "in the tray");
        TaviFrm& f = StartHeldForTheUser(shown);
        ASSERT_FALSE(f.isWorking);
        EXPECT_TRUE(f.waitingForReturn);
        EXPECT_FALSE(f.timerUpdateControls->IsRunning() || f.quietTimer->IsRunning());
        EXPECT_TRUE(fake::IsInputReportedAtOnce());

        // Back after an hour.
        SetClocks(3600);
        fake::FireKeyboardEvent();
        wxTheApp->ProcessPendingEvents();
        EXPECT_TRUE(f.isWorking);
        EXPECT_EQ(f.workTimeLeft, 60 * kWorkMinutes - 2) << "a full period, counted from now";
        EXPECT_FALSE(f.waitingForReturn);
        EXPECT_EQ(f.timerUpdateControls->IsRunning(), shown);
        EXPECT_EQ(f.quietTimer->IsRunning(), !shown);
        EXPECT_FALSE(fake::IsInputReportedAtOnce()) << "input waits for a read again";
        DestroyFrame();
    }
}

// "Apply" ends the wait with a new period; smart time control switched off leaves the schedule
// held, as it was, but ticking again, so that the box checked anew starts a period at the next
// tick.
TEST_F(HiddenWindowWakeupsTest, WhatElseEndsTheWaitBringsTheTicksBack) {
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "apply" : "smart time control off and on");
        TaviFrm& f = StartHeldForTheUser(true);
        ASSERT_TRUE(f.waitingForReturn);
        if (apply) {
            Click(&TaviFrm::btnApplyClick, f);
            EXPECT_TRUE(f.isWorking);
        } else {
            f.cbSmartControl->SetValue(false);
            Click(&TaviFrm::cbSmartControlClick, f);
            EXPECT_FALSE(f.isWorking);
        }
        EXPECT_FALSE(f.waitingForReturn);
        EXPECT_TRUE(f.timerUpdateControls->IsRunning());
        EXPECT_FALSE(fake::IsInputReportedAtOnce());
        if (!apply) {
            f.cbSmartControl->SetValue(true);
            Click(&TaviFrm::cbSmartControlClick, f);
            Tick();
            EXPECT_TRUE(f.isWorking);
        }
        DestroyFrame();
    }
}

} // namespace
