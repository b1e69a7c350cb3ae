// The offer of five more minutes: its countdown, its buttons and every way of closing it.
#include "MoreMinutesDlg.h"
#include "support/FrameFixture.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace {

// Makes offers on a started frame and drives them without waiting for real time. An offer is
// destroyed by its own closing and deleted at idle time, so tests watch it through a weak
// reference and must not touch the plain reference once it is gone.
class MoreMinutesDlgTest : public FrameFixture {
protected:
    // The offer as the scheduler makes it, shown.
    MoreMinutesDlg& Offer() {
        // The frame is kept between calls, so one test can make several offers on the same frame.
        if (frame == nullptr)
            StartFrame();
        // Not deleted here: the offer goes when it closes or together with its parent frame. The
        // no-parent style only matters for a null parent, so the frame passed here stays the
        // owner.
        auto* offer = new MoreMinutesDlg(frame, 1, "5 more minutes", wxDefaultPosition,
                                         wxDefaultSize,
                                         wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                             wxDIALOG_NO_PARENT);
        offer->ShowWarning();
        return *offer;
    }

    static void TimerTick(MoreMinutesDlg& offer) {
        // Carries the offer's own timer and goes straight to the handler, so a countdown of
        // seconds runs at once.
        wxTimerEvent event(offer.timerClose);
        offer.timerCloseTimer(event);
    }

    // Runs idle processing, where destroyed windows are deleted; true if the offer is gone.
    static bool GoneAtIdleTime(const wxWeakRef<MoreMinutesDlg>& offer) {
        wxTheApp->ProcessIdle();
        // A weak reference becomes null when the window it watches is destroyed.
        return offer.get() == nullptr;
    }
};

TEST_F(MoreMinutesDlgTest, ShowsTheOfferWithTitleTextAndButtons) {
    MoreMinutesDlg& offer = Offer();
    EXPECT_EQ(offer.GetTitle(), "Pausewell - 5 more minutes?");
    EXPECT_TRUE(offer.IsShown());
    EXPECT_TRUE(offer.timerClose.IsRunning());
    EXPECT_EQ(offer.timerClose.GetInterval(), 1000);
    // The timer has to repeat, as the countdown needs a tick for each second.
    EXPECT_FALSE(offer.timerClose.IsOneShot());
    EXPECT_EQ(offer.btnClose->GetLabel(), "&Closing in 10 seconds");
    EXPECT_EQ(offer.btnTakeMore->GetLabel(), "&Take 5 minutes more");
    EXPECT_EQ(offer.memoText->GetValue(),
              "You should have a rest in one minute. The system will be locked and futher work "
              "will not be possible until the end of the rest period. But you can take now (only "
              "once) 5 minutes more time to finish urgent task.");
    EXPECT_FALSE(offer.memoText->IsEditable());
    EXPECT_TRUE(offer.GetIcon().IsOk());
    // Nothing of it is cut off: every control has at least the room its content needs.
    for (wxWindow* control : {static_cast<wxWindow*>(offer.btnClose),
                              static_cast<wxWindow*>(offer.btnTakeMore)}) {
        EXPECT_GE(control->GetSize().x, control->GetBestSize().x) << control->GetName();
        EXPECT_GE(control->GetSize().y, control->GetBestSize().y) << control->GetName();
    }
}

// The right and bottom edges are the last pixels inside a rectangle. On a screen 1280 wide
// starting at 0 that is 1279, so the offer's last column is 1229. The whole screen counts, not
// just the area a task bar leaves free.
TEST_F(MoreMinutesDlgTest, SitsFiftyPixelsFromTheRightAndBottomScreenEdges) {
    MoreMinutesDlg& offer = Offer();
    const wxRect screen = wxDisplay().GetGeometry();
    const wxRect outer = offer.GetRect();
    EXPECT_EQ(outer.GetRight(), screen.GetRight() - 50);
    EXPECT_EQ(outer.GetBottom(), screen.GetBottom() - 50);
}

// The first tick writes 10 again, ticks two to ten show 9 down to 1, and the eleventh stops the
// timer and closes the offer.
TEST_F(MoreMinutesDlgTest, IgnoredOfferCountsDownAndGoesInTheEleventhTick) {
    MoreMinutesDlg& offer = Offer();
    wxWeakRef<MoreMinutesDlg> watched(&offer);
    int32_t workTimeLeft = frame->workTimeLeft;
    TimerTick(offer);
    EXPECT_EQ(offer.btnClose->GetLabel(), "&Closing in 10 seconds");
    for (int shown = 9; shown >= 1; --shown) {
        TimerTick(offer);
        EXPECT_EQ(offer.btnClose->GetLabel(), wxString::Format("&Closing in %d seconds", shown));
    }
    // With 1 on the button the offer must still be there; it closes one tick later.
    EXPECT_FALSE(GoneAtIdleTime(watched));
    TimerTick(offer); // the eleventh
    EXPECT_FALSE(offer.timerClose.IsRunning());
    EXPECT_TRUE(GoneAtIdleTime(watched));
    // An offer that runs out gives no extra time.
    EXPECT_EQ(frame->workTimeLeft, workTimeLeft);
}

TEST_F(MoreMinutesDlgTest, TakingTheOfferAddsExactlyFiveMinutesAndCloses) {
    MoreMinutesDlg& offer = Offer();
    wxWeakRef<MoreMinutesDlg> watched(&offer);
    // 60 seconds left plus 5 * 60 makes the 360 expected below.
    frame->workTimeLeft = 60;
    // Set explicitly, so that finding it false afterwards shows that taking the offer used it up.
    frame->canOfferMoreMinutes = true;
    TimerTick(offer);
    wxCommandEvent click(wxEVT_BUTTON, offer.btnTakeMore->GetId());
    offer.btnTakeMore->ProcessWindowEvent(click);
    EXPECT_EQ(frame->workTimeLeft, 360);
    EXPECT_FALSE(frame->canOfferMoreMinutes);
    EXPECT_FALSE(offer.timerClose.IsRunning());
    EXPECT_TRUE(GoneAtIdleTime(watched));
    // Checked again after deletion, because closing must not add the minutes a second time.
    EXPECT_EQ(frame->workTimeLeft, 360);
}

// Both ways refuse the offer: the timer stops at once, the window goes at idle time and the
// working time stays at 60.
TEST_F(MoreMinutesDlgTest, CountdownButtonAndCloseRequestCloseAtOnceWithoutMoreTime) {
    for (const char* way : {"countdown button", "close request"}) {
        // The offer of the previous round is already deleted, so each round needs its own.
        MoreMinutesDlg& offer = Offer();
        wxWeakRef<MoreMinutesDlg> watched(&offer);
        frame->workTimeLeft = 60;
        if (std::string(way) == "countdown button") {
            wxCommandEvent click(wxEVT_BUTTON, offer.btnClose->GetId());
            offer.btnClose->ProcessWindowEvent(click);
        } else {
            // Sends the same close event as the title bar's close button.
            offer.Close();
        }
        EXPECT_FALSE(offer.timerClose.IsRunning()) << way;
        EXPECT_TRUE(GoneAtIdleTime(watched)) << way;
        EXPECT_EQ(frame->workTimeLeft, 60) << way;
    }
}

TEST_F(MoreMinutesDlgTest, GoesWithTheMainWindow) {
    MoreMinutesDlg& offer = Offer();
    wxWeakRef<MoreMinutesDlg> watched(&offer);
    // The parent takes its open offer along, countdown still running, so no timer is left to tick
    // for a frame that is gone.
    DestroyFrame();
    EXPECT_EQ(watched.get(), nullptr);
}

// Each offer has a countdown of its own: two ticks bring the first to 9 while the second still
// shows 10, and closing the first leaves the second running.
TEST_F(MoreMinutesDlgTest, TwoOffersRunIndependently) {
    MoreMinutesDlg& first = Offer();
    MoreMinutesDlg& second = Offer();
    wxWeakRef<MoreMinutesDlg> watchedFirst(&first), watchedSecond(&second);
    TimerTick(first);
    TimerTick(first);
    EXPECT_EQ(first.btnClose->GetLabel(), "&Closing in 9 seconds");
    EXPECT_EQ(second.btnClose->GetLabel(), "&Closing in 10 seconds");
    first.Close();
    // Idle processing deletes what is scheduled for destruction, here the first offer alone.
    EXPECT_TRUE(GoneAtIdleTime(watchedFirst));
    EXPECT_TRUE(second.timerClose.IsRunning());
    EXPECT_NE(watchedSecond.get(), nullptr);
}

} // namespace
