// A rest that falls while the user is busy (a full-screen window of another program, the
// desktop's do-not-disturb, a camera in use) waits, through the real main window with the fake's
// answers for the desktop: what waits, what the user sees meanwhile, when the rest comes, and
// what the wait costs in the tray.
#include "support/FrameFixture.h"

#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

using Strings = std::vector<std::string>;
namespace fake = platform::fake;

const char* const kNotice = "Balloon(Pausewell|10 seconds remaining|5000)";

platform::BusyState FullScreen(const char* program) {
    platform::BusyState state;
    state.fullScreen = true;
    state.fullScreenProgram = program;
    return state;
}

platform::BusyState DoNotDisturb() {
    platform::BusyState state;
    state.doNotDisturb = true;
    return state;
}

platform::BusyState Camera() {
    platform::BusyState state;
    state.cameraInUse = true;
    return state;
}

void SetBusy(const platform::BusyState& state) {
    fake::Set().business = state;
}
void SetFree() {
    fake::Set().business = platform::BusyState();
}

class BusyUserTest : public FrameFixture {
protected:
    // A started frame with the given lengths after "Apply": the notice and the monitor on, the
    // other rest actions and smart time control off.
    TaviFrm& Start(int workMinutes, int breakMinutes = 1) {
        TaviFrm& f = StartFrame();
        f.spinWorkLength->SetValue(workMinutes);
        f.spinBreakLength->SetValue(breakMinutes);
        for (wxCheckBox* box :
             {f.cbLock, f.cbCtrlAltDel, f.cbMoreMinutes, f.cbWSLock, f.cbSmartControl})
            box->SetValue(false);
        f.cbMonitor->SetValue(true);
        f.cbNotify->SetValue(true);
        Click(&TaviFrm::btnApplyClick, f);
        Calls().clear();
        return f;
    }

    // Ticks one by one until the rest starts; the ticks it took, or -1 after `most` ticks.
    int TicksUntilTheRest(TaviFrm& f, int most) {
        for (int ticks = 1; ticks <= most; ++ticks) {
            Tick();
            if (f.isResting)
                return ticks;
        }
        return -1;
    }

    static std::string Tooltip() { return fake::TrayIcon().tooltip; }
};

// Whatever keeps the user busy, the rest and its actions wait with the count at its end, and the
// window's title and the tray's tooltip say why. Once the reason ends, the notice comes at the
// next look (every five seconds) and the rest ten seconds after it, with its actions.
TEST_F(BusyUserTest, ARestWaitsWhileBusyAndComesTenSecondsAfterTheNoticeOnceTheReasonEnds) {
    struct Case {
        platform::BusyState state;
        const char* reason;
    };
    const Case cases[] = {
        {FullScreen("Firefox"), "Rest waits: full screen (Firefox)"},
        {FullScreen(""), "Rest waits: full screen"},
        {DoNotDisturb(), "Rest waits: do not disturb"},
        {Camera(), "Rest waits: camera in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TaviFrm& f = Start(3);
        SetBusy(c.state);
        Tick(180); // the period's end, with the notice due at its 170th tick
        EXPECT_TRUE(f.isWorking);
        EXPECT_FALSE(f.isResting);
        EXPECT_EQ(f.restDlg, nullptr);
        EXPECT_EQ(Calls(), Strings{}) << "neither the notice nor a rest action";
        EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:00");
        EXPECT_EQ(f.GetTitle(), wxString("Pausewell - ") + c.reason);
        EXPECT_EQ(Tooltip(), std::string("Pausewell\n") + c.reason);

        Tick(100);
        EXPECT_FALSE(f.isResting);
        EXPECT_EQ(Calls(), Strings{});
        EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:00") << "the count stands";

        SetFree();
        int ticks = 0;
        while (Calls().empty() && ticks < 10) {
            Tick();
            ++ticks;
        }
        EXPECT_LE(ticks, 6) << "the reason's end seen late";
        EXPECT_EQ(Calls(), Strings{kNotice});
        EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:10");
        EXPECT_EQ(f.GetTitle(), "Pausewell");
        EXPECT_EQ(Tooltip(), "Pausewell\n0 minute(s) remaining");
        EXPECT_EQ(TicksUntilTheRest(f, 20), 10);
        EXPECT_EQ(Calls(), (Strings{kNotice, "MonitorOffLater(500)"}));
        DestroyFrame();
    }
}

// A notice that fell while the user was busy comes when the rest is free to come, ten seconds
// before it; the offer of more minutes comes once the user is free, while the period still runs.
TEST_F(BusyUserTest, TheOfferAndTheNoticeWaitWithTheRest) {
    TaviFrm& f = Start(2);
    f.cbMoreMinutes->SetValue(true);
    SetBusy(FullScreen("Impress"));
    Tick(57); // shows 0:01:03, past the offer's moment
    EXPECT_TRUE(f.canOfferMoreMinutes);
    Tick(33); // 0:00:30
    EXPECT_TRUE(f.canOfferMoreMinutes);
    SetFree();
    Tick(); // 0:00:29
    EXPECT_FALSE(f.canOfferMoreMinutes) << "the offer came once the user was free";

    Calls().clear();
    SetBusy(Camera());
    Tick(26); // down to 0:00:03, past the notice's moment at 0:00:10
    EXPECT_EQ(Calls(), Strings{});
    SetFree();
    Tick(2);
    EXPECT_EQ(Calls(), Strings{});
    Tick(); // the end, with the user free: the count goes back for the notice
    EXPECT_FALSE(f.isResting);
    Tick();
    EXPECT_EQ(Calls(), Strings{kNotice});
    EXPECT_EQ(TicksUntilTheRest(f, 20), 10);
}

// However long the user stays busy, a rest waits at most as long again as the working period:
// its notice comes ten seconds before, and then the rest.
TEST_F(BusyUserTest, ARestWaitsAtMostOneMoreWorkingPeriod) {
    TaviFrm& f = Start(2);
    SetBusy(DoNotDisturb());
    Tick(120);
    ASSERT_TRUE(f.restWait.Owed());
    Tick(109);
    EXPECT_EQ(Calls(), Strings{});
    Tick(); // 110 ticks into the wait: the notice, whatever the desktop says
    EXPECT_EQ(Calls(), Strings{kNotice});
    EXPECT_EQ(f.GetTitle(), "Pausewell");
    EXPECT_EQ(TicksUntilTheRest(f, 20), 10) << "the rest, 120 ticks after the period's end";
    EXPECT_EQ(Calls(), (Strings{kNotice, "MonitorOffLater(500)"}));
}

// Five more minutes taken from an offer still open, or "Apply", end the wait: the count runs
// again and nothing says that a rest waits.
TEST_F(BusyUserTest, MoreMinutesOrApplyEndTheWait) {
    TaviFrm& f = Start(1);
    SetBusy(Camera());
    Tick(60);
    ASSERT_TRUE(f.restWait.Owed());
    f.GetMoreMinutes(5);
    EXPECT_FALSE(f.restWait.Owed());
    EXPECT_EQ(f.GetTitle(), "Pausewell");
    EXPECT_EQ(Tooltip(), "Pausewell\n4 minute(s) remaining");
    Tick();
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:04:59");

    Tick(300);
    ASSERT_TRUE(f.restWait.Owed());
    Click(&TaviFrm::btnApplyClick, f);
    EXPECT_FALSE(f.restWait.Owed());
    EXPECT_EQ(f.GetTitle(), "Pausewell");
    EXPECT_EQ(f.workTimeLeft, 59);
}

// With the option off, or the user free, everything comes as it always did, and the desktop is
// not asked before the option is on at the end of a period.
TEST_F(BusyUserTest, WithTheOptionOffTheRestComesOnTimeAndTheDesktopIsNotAsked) {
    TaviFrm& f = Start(1);
    f.cbWaitWhileBusy->SetValue(false);
    SetBusy(FullScreen("Firefox"));
    EXPECT_EQ(TicksUntilTheRest(f, 100), 60);
    EXPECT_EQ(Calls(), (Strings{kNotice, "MonitorOffLater(500)"}));
    EXPECT_EQ(fake::BusinessQueries(), 0);
    EXPECT_FALSE(fake::IsListeningForBusiness());

    // Unchecked while the rest waits, the option lets it come at once.
    Click(&TaviFrm::btnApplyClick, f);
    f.cbWaitWhileBusy->SetValue(true);
    Tick(60);
    ASSERT_TRUE(f.restWait.Owed());
    f.cbWaitWhileBusy->SetValue(false);
    Tick();
    EXPECT_TRUE(f.isResting);
}

// The desktop is listened to from ten seconds before the offer's moment to the rest, and not at
// all otherwise; in the tray the quiet run ends on that tick, so that the listening starts in
// time.
TEST_F(BusyUserTest, TheDesktopIsListenedToOnlyFromABitBeforeTheOfferToTheRest) {
    TaviFrm& f = Start(2);
    Tick(45); // down to 0:01:15
    EXPECT_FALSE(fake::IsListeningForBusiness());
    Tick(); // 0:01:14
    EXPECT_TRUE(fake::IsListeningForBusiness());
    EXPECT_EQ(TicksUntilTheRest(f, 100), 74);
    EXPECT_FALSE(fake::IsListeningForBusiness());

    Click(&TaviFrm::btnApplyClick, f);
    f.workTimeLeft = 100;
    f.lastTrayPercent = 90; // the next tray step only at the end
    f.Show(false);
    Tick(); // shows 0:01:40 and plans the ticks from 0:01:39 on
    EXPECT_EQ(f.quietTicks, 26) << "down to the tick that shows 0:01:14";
    wxTimerEvent elapsed(*f.quietTimer);
    f.quietTimerElapsed(elapsed);
    EXPECT_EQ(f.workTimeLeft, 73);
    EXPECT_TRUE(fake::IsListeningForBusiness());
}

// While a rest waits with the window in the tray, the schedule keeps to the one-second timer and
// looks at the desktop every five seconds.
TEST_F(BusyUserTest, AWaitingRestLooksAtTheDesktopEveryFiveSeconds) {
    TaviFrm& f = Start(1);
    SetBusy(Camera());
    f.Show(false);
    Tick(60);
    ASSERT_TRUE(f.restWait.Owed());
    const int before = fake::BusinessQueries();
    Tick(20);
    EXPECT_EQ(fake::BusinessQueries() - before, 4);
    EXPECT_TRUE(f.timerUpdateControls->IsRunning());
    EXPECT_FALSE(f.quietTimer->IsRunning());
}

// With smart time control on, a spell without input spent watching a full-screen window or on a
// call is no rest: the idle time counts from the end of the watching. Do-not-disturb alone does
// not keep a spell from idle.
TEST_F(BusyUserTest, TimeSpentWatchingIsNoRest) {
    struct Case {
        platform::BusyState state;
        const char* name;
        bool watching;
    };
    const Case cases[] = {{FullScreen("mpv"), "full screen", true},
                          {Camera(), "camera", true},
                          {DoNotDisturb(), "do not disturb", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Set().tickCount = 0; // the activity tracker starts with the frame
        TaviFrm& f = Start(45, 1);
        f.cbSmartControl->SetValue(true);
        Click(&TaviFrm::cbSmartControlClick, f);
        SetBusy(c.state);
        auto secondsPass = [&](int seconds) {
            for (int i = 0; i < seconds; ++i) {
                fake::Set().tickCount += 1000;
                Tick();
            }
        };
        secondsPass(59);
        EXPECT_TRUE(f.isWorking);
        secondsPass(1); // a minute without input: a rest, unless watched
        EXPECT_EQ(f.isWorking, c.watching);
        if (!c.watching) {
            DestroyFrame();
            continue;
        }
        secondsPass(300);
        EXPECT_TRUE(f.isWorking) << "five minutes of watching";
        SetFree();
        secondsPass(54);
        EXPECT_TRUE(f.isWorking) << "the spell counts from the watching's end";
        secondsPass(12);
        EXPECT_FALSE(f.isWorking) << "a minute after the watching";
        EXPECT_FALSE(f.isResting);
        DestroyFrame();
    }
}

// Sources that have not answered yet are waited for a few ticks, not for ever, and the notice
// does not wait for them: it comes on time, and the rest a moment late.
TEST_F(BusyUserTest, SourcesThatDoNotAnswerHoldTheRestOnlyAMoment) {
    TaviFrm& f = Start(1);
    platform::BusyState unanswered;
    unanswered.settled = false;
    SetBusy(unanswered);
    Tick(50);
    EXPECT_EQ(Calls(), Strings{kNotice});
    Tick(10);
    EXPECT_FALSE(f.isResting);
    EXPECT_EQ(f.GetTitle(), "Pausewell") << "no reason to tell";
    const int ticks = TicksUntilTheRest(f, 30);
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, 4);
    EXPECT_EQ(Calls(), (Strings{kNotice, "MonitorOffLater(500)"}));
}

} // namespace
