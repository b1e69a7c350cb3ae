// The schedule keeps to the clock: whatever holds the main loop up (a handler that blocks, a busy
// machine, a nested loop that takes no timer events), a period ends at its time, and the steps on
// the way each come once, in order, as soon as the loop turns again.
#include "MoreMinutesDlg.h"
#include "support/FrameFixture.h"

#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

namespace fake = platform::fake;

using Strings = std::vector<std::string>;

int OpenOffers() {
    int offers = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<MoreMinutesDlg*>(window) != nullptr &&
            !wxTheApp->IsScheduledForDestruction(window))
            ++offers;
    return offers;
}

class HeldLoopTest : public FrameFixture {
protected:
    // A two-minute period and a one-minute rest with the offer and the notice, started at second
    // 0 of the timers' clock.
    TaviFrm& Start(bool shown) {
        SetClock(0);
        TaviFrm& f = StartFrame();
        f.spinWorkLength->SetValue(2);
        f.spinBreakLength->SetValue(1);
        for (wxCheckBox* box :
             {f.cbMonitor, f.cbLock, f.cbCtrlAltDel, f.cbWSLock, f.cbSmartControl})
            box->SetValue(false);
        for (wxCheckBox* box : {f.cbMoreMinutes, f.cbNotify})
            box->SetValue(true);
        Click(&TaviFrm::cbSmartControlClick, f);
        Click(&TaviFrm::btnApplyClick, f);
        f.Show(shown);
        Calls().clear();
        return f;
    }

    static void SetClock(int64_t milliseconds) { fake::Set().monotonicMilliseconds = milliseconds; }

    // The frame's timer that runs fires, at the clock time given, as the main loop delivers it
    // once it turns again.
    static void FireTimer(TaviFrm& f, int64_t at) {
        SetClock(at);
        wxTimerEvent event(*f.timerUpdateControls);
        if (f.timerUpdateControls->IsRunning())
            f.timerUpdateControlsTimer(event);
        else
            f.quietTimerElapsed(event);
    }

    // When the running timer is set to fire next, for a timer that fires on time: the one-second
    // timer a second after it last fired.
    static int64_t NextFiring(TaviFrm& f, int64_t lastFiring) {
        if (f.timerUpdateControls->IsRunning())
            return lastFiring + 1000;
        return fake::Set().monotonicMilliseconds + f.quietTimer->GetInterval();
    }
};

TEST_F(HeldLoopTest, APeriodAndARestEndOnTimeAndEachStepComesOnceInOrder) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "window shown" : "in the tray");
        TaviFrm& f = Start(shown);
        // On time to about second 30.
        int64_t at = 0;
        while (NextFiring(f, at) <= 30000)
            FireTimer(f, at = NextFiring(f, at));
        ASSERT_EQ(f.workTimeLeft, 119 - at / 1000);
        ASSERT_TRUE(f.canOfferMoreMinutes);
        ASSERT_EQ(f.lastTrayPercent, 20);

        // Held from then to second 115.5: the offer's, the notice's and six tray steps' moments
        // pass meanwhile. The timer's event comes once, late.
        FireTimer(f, at = 115500);
        EXPECT_EQ(f.workTimeLeft, 120 - 116) << "the ticks due since second 30 ran";
        EXPECT_EQ(f.lastTrayPercent, 90) << "the tray picture took each step, one a tick";
        EXPECT_FALSE(f.canOfferMoreMinutes);
        EXPECT_EQ(OpenOffers(), 1);
        const Strings offerAndNotice = {"Announce(Pausewell - 5 more minutes?)",
                                        "Balloon(Pausewell|10 seconds remaining|5000)"};
        EXPECT_EQ(Calls(), offerAndNotice);
        if (shown) {
            EXPECT_EQ(f.editRemainingTime->GetValue(), "0:00:05");
        }

        // The rest starts with the tick due at second 120, and ends with the one due at 180,
        // though the loop is held again for most of it.
        while (!f.isResting && at < 130000)
            FireTimer(f, at = NextFiring(f, at));
        EXPECT_EQ(at / 1000, 120) << "the rest's start";
        FireTimer(f, at = 170200);
        EXPECT_TRUE(f.isResting);
        EXPECT_EQ(f.restTimeLeft, 59 - 50) << "the ticks due since the rest's start ran";
        while (f.isResting && at < 190000)
            FireTimer(f, at = NextFiring(f, at));
        EXPECT_EQ(at / 1000, 180) << "the rest's end";
        EXPECT_TRUE(f.isWorking);
        EXPECT_EQ(Calls(), offerAndNotice) << "nothing came twice";
        DestroyFrame();
    }
}

// The one-second timer counts each second from the moment it fired, so that a loop that keeps it
// a little late every time would let it fall behind the clock: it is brought back in step, and
// the seconds shown follow one another, none skipped.
TEST_F(HeldLoopTest, ATimerThatFiresLateEverySecondStaysInStepWithTheClock) {
    TaviFrm& f = Start(true);
    constexpr int64_t kLateMs = 40;
    int64_t at = 0;
    for (int firing = 0; firing < 100; ++firing) {
        const int32_t before = f.workTimeLeft;
        FireTimer(f, at = NextFiring(f, at) + kLateMs);
        ASSERT_EQ(f.workTimeLeft, before - 1) << "at " << at << " ms";
    }
    EXPECT_LT(at, 100 * 1000 + 1000) << "the ticks kept to the clock";
    EXPECT_EQ(f.workTimeLeft, 120 - 101);
}

} // namespace
