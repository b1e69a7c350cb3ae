/*
 * Checks how a spell without input holds the working period and how input brings it back, first
 * through the real frame and then on the tracker alone. A test sets the fake millisecond clock,
 * fires fake input, which is stamped from that clock, and then ticks the frame, which weighs the
 * idle spell against the length of the rest; the steps need that order. Hook handles, last input
 * time and pointer position are static in UserIdleTracker and outlive a tracker, so tests set or
 * reset what they depend on.
 */
#include "IdleHook.h"
#include "support/FrameFixture.h"

#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

using Strings = std::vector<std::string>;
namespace fake = platform::fake;

constexpr uint32_t kMinute = 60000;

class SmartTimeControlTest : public FrameFixture {
protected:
    // A started frame with the given lengths and every rest action off, smart time control
    // switched on at tick count `now`, and a working period started by "Apply".
    TaviFrm& Start(int workMinutes, int breakMinutes, uint32_t now) {
        TaviFrm& f = StartFrame();
        f.spinWorkLength->SetValue(workMinutes);
        f.spinBreakLength->SetValue(breakMinutes);
        for (wxCheckBox* box : {f.cbMonitor, f.cbLock, f.cbCtrlAltDel, f.cbMoreMinutes, f.cbWSLock,
                                f.cbNotify})
            box->SetValue(false);
        // Start-up may have left a tracker. Unchecking drops it, so the second click makes a new
        // one whose count begins at `now`; the clock must therefore be set before that click.
        SetSmartControl(f, false);
        SetTime(now);
        SetSmartControl(f, true);
        Click(&TaviFrm::btnApplyClick, f);
        Calls().clear();
        return f;
    }

    void SetSmartControl(TaviFrm& f, bool on) {
        // Setting a check box from code sends no event, so the hooks come and go with the click
        // that follows.
        f.cbSmartControl->SetValue(on);
        Click(&TaviFrm::cbSmartControlClick, f);
    }

    static void SetTime(uint32_t now) { fake::Set().tickCount = now; }
};

// Idle spells from a point far from the wrap of the millisecond count and from one just before
// it, so that the spell crosses it. Checking the box starts the count afresh, although the
// tracker made at start-up saw its last input at tick count 0.
constexpr uint32_t kStartTimes[] = {10 * kMinute + 12345, 0xFFFFFFFFu - 3 * kMinute};

TEST_F(SmartTimeControlTest, AnIdleSpellAsLongAsTheRestStopsTheWorkingPeriod) {
    for (uint32_t t0 : kStartTimes) {
        TaviFrm& f = Start(45, 10, t0);
        Tick();
        SetTime(t0 + 10 * kMinute - 1); // 599.999 s are 599 whole seconds
        Tick();
        EXPECT_TRUE(f.isWorking) << t0;
        EXPECT_EQ(f.editRemainingTime->GetValue(), "0:44:58");

        // From the second start time the sum wraps: 0xFFFFFFFF - 180000 + 600000 comes to 419999.
        // The unsigned difference is still 600000 ms, exactly the ten-minute rest, and equal is
        // enough to stop.
        SetTime(t0 + 10 * kMinute);
        Tick();
        EXPECT_FALSE(f.isWorking) << t0;
        EXPECT_FALSE(f.isResting);
        EXPECT_EQ(f.restDlg, nullptr);
        EXPECT_EQ(f.editRemainingTime->GetValue(), "0:44:58") << "the countdown no longer runs";
        EXPECT_EQ(f.lastTrayPercent, 0);
        SetTime(t0 + 90 * kMinute);
        Tick(5);
        EXPECT_FALSE(f.isWorking);
        // 2700 less one at the start and one for each of the two ticks while working. Ticks in the
        // held state take nothing, and time alone does not restart the period.
        EXPECT_EQ(f.workTimeLeft, 45 * 60 - 3);
        DestroyFrame();
    }
}

TEST_F(SmartTimeControlTest, TheUsersReturnStartsAFullPeriodInTheNextTick) {
    struct Case {
        const char* input;
        bool counts;
    };
    for (Case c : {Case{"key", true}, Case{"pointer moved", true},
                   Case{"click without movement", false}}) {
        const uint32_t t0 = 5 * kMinute;
        TaviFrm& f = Start(45, 10, t0);
        // Plants the pointer at (300, 200), so that the later event at the same place is a click
        // without movement. Without it that event would count as a move.
        fake::FireMouseEvent(300, 200);
        Tick(20);
        SetTime(t0 + 25 * kMinute);
        Tick();
        ASSERT_FALSE(f.isWorking);

        SetTime(t0 + 40 * kMinute);
        if (std::string(c.input) == "key")
            fake::FireKeyboardEvent();
        else if (std::string(c.input) == "pointer moved")
            fake::FireMouseEvent(300, 201);
        else
            fake::FireMouseEvent(300, 200);
        Tick();
        EXPECT_EQ(f.isWorking, c.counts) << c.input;
        if (c.counts) {
            // The 20 ticks worked before are forgotten. The new period starts at 2700 - 1 = 2699,
            // which the same tick shows as 0:44:59 and lowers to 2698.
            EXPECT_EQ(f.editRemainingTime->GetValue(), "0:44:59") << c.input;
            EXPECT_EQ(f.workTimeLeft, 45 * 60 - 2);
        }
        EXPECT_FALSE(f.isResting);
        EXPECT_EQ(f.restDlg, nullptr);
        EXPECT_TRUE(Calls().empty()) << "no rest action was taken";
        DestroyFrame();
    }
}

TEST_F(SmartTimeControlTest, ARestIsNeverCutShortAndAnAbsentUserHoldsTheNextPeriod) {
    const uint32_t t0 = 7 * kMinute;
    TaviFrm& f = Start(1, 2, t0);
    Tick(60);
    ASSERT_TRUE(f.isResting);
    fake::FireKeyboardEvent(); // a user at the desk changes nothing in a rest
    Tick(10);
    EXPECT_TRUE(f.isResting);
    EXPECT_FALSE(f.isWorking);
    SetTime(t0 + 30 * kMinute); // then away, for longer than the rest
    // With the 10 ticks above, 119 of the rest's 120 seconds have gone, so one is left on display
    // although the user has been away for 30 minutes.
    Tick(109);
    EXPECT_TRUE(f.isResting);
    EXPECT_NE(f.restDlg, nullptr);
    EXPECT_EQ(f.editRestRemaining->GetValue(), "0:00:01");
    Tick(); // the rest ends and a period starts as usual
    EXPECT_FALSE(f.isResting);
    EXPECT_TRUE(f.isWorking);
    Tick(); // still away: the new period stops at once
    EXPECT_FALSE(f.isWorking);
    // The idle check comes before the countdown within a tick, so the new period keeps its 60 - 1
    // = 59. The key then lets the next tick start afresh at 59 and count down to 58.
    EXPECT_EQ(f.workTimeLeft, 59);
    fake::FireKeyboardEvent();
    Tick();
    EXPECT_TRUE(f.isWorking);
    EXPECT_EQ(f.workTimeLeft, 58);
}

TEST_F(SmartTimeControlTest, UncheckingTheBoxWhileHeldStaysHeldUntilApply) {
    const uint32_t t0 = 3 * kMinute;
    TaviFrm& f = Start(45, 1, t0);
    SetTime(t0 + 2 * kMinute);
    Tick();
    ASSERT_FALSE(f.isWorking);
    SetSmartControl(f, false);
    EXPECT_EQ(f.idleTracker, nullptr);
    EXPECT_EQ(Calls(), (Strings{"RemoveHook(keyboard)", "RemoveHook(mouse)"}));
    // With the tracker gone, neither this key nor the ticks after it can end the hold; a new
    // period has to come from "Apply".
    fake::FireKeyboardEvent();
    SetTime(t0 + 2 * kMinute + 1);
    Tick(3);
    EXPECT_FALSE(f.isWorking);
    Click(&TaviFrm::btnApplyClick, f);
    EXPECT_TRUE(f.isWorking);
}

TEST_F(SmartTimeControlTest, AFailedInstallationIsToldAndLeavesTheBoxUnchecked) {
    struct Case {
        bool keyboardInstalls, mouseInstalls;
        Strings removed;
    };
    const Case cases[] = {
        {false, true, {"RemoveHook(mouse)"}},
        {true, false, {"RemoveHook(keyboard)"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        TaviFrm& f = Start(45, 10, kMinute);
        // Start has already switched the control on with working hooks. It goes off again here,
        // and the failures are set after that, so that the next click has to install both hooks
        // anew.
        SetSmartControl(f, false);
        Calls().clear();
        fake::Set().keyboardHookResult = c.keyboardInstalls;
        fake::Set().mouseHookResult = c.mouseInstalls;
        fake::Set().hookError = 1428;
        // A box left open as long as a rest, as at a login with nobody at the desk: the period
        // runs on beneath it and after it.
        bool trackerDuringMessage = true, checkedDuringMessage = true;
        // Both flags begin as true, so the test also fails if the message never opens. The 11
        // minutes exceed the ten-minute rest: a tracker still alive would hold the period instead
        // of letting 660 seconds run off.
        fake::Set().onMessageBox = [&] {
            trackerDuringMessage = f.idleTracker != nullptr;
            checkedDuringMessage = f.cbSmartControl->GetValue();
            fake::Set().tickCount += 11 * kMinute;
            Tick(11 * 60);
        };
        SetSmartControl(f, true);
        wxTheApp->ProcessPendingEvents();

        Strings expected{"InstallKeyboardHook", "InstallMouseHook"};
        // The order is part of the check: both hooks are tried even when the first fails, the one
        // that did install is removed, and the message comes last.
        expected.insert(expected.end(), c.removed.begin(), c.removed.end());
        expected.push_back("MessageBox(Cannot initialize keyboard and mouse hooks. Smart cotrol "
                           "function will be disabled.\nError code 1428|Please note...)");
        EXPECT_EQ(Calls(), expected) << c.keyboardInstalls << c.mouseInstalls;
        EXPECT_FALSE(trackerDuringMessage);
        EXPECT_FALSE(checkedDuringMessage);
        EXPECT_TRUE(f.isWorking);
        EXPECT_EQ(f.workTimeLeft, 45 * 60 - 1 - 11 * 60);
        Tick(60);
        EXPECT_EQ(f.workTimeLeft, 45 * 60 - 1 - 12 * 60) << "and after it";
        EXPECT_FALSE(f.cbSmartControl->GetValue());
        EXPECT_EQ(f.idleTracker, nullptr);
        EXPECT_EQ(UserIdleTracker::g_hHkKeyboard, nullptr);
        EXPECT_EQ(UserIdleTracker::g_hHkMouse, nullptr);
        EXPECT_FALSE(fake::IsKeyboardHookInstalled() || fake::IsMouseHookInstalled());
        DestroyFrame();
        // The next round's Start needs hooks that install, and the callback above refers to locals
        // of this round, so neither may carry over.
        fake::Reset();
    }
}

// The tracker's own rules, with the hooks of the recording fake.
class IdleTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        // The last position outlives every tracker; each test starts from the program's start.
        UserIdleTracker::g_mouseLocX = -1;
        UserIdleTracker::g_mouseLocY = -1;
    }
};

TEST_F(IdleTrackerTest, InitInstallsWhatIsMissingAndRestartsTheCount) {
    fake::Set().mouseHookResult = false;
    fake::Set().tickCount = 100;
    UserIdleTracker tracker(nullptr);
    EXPECT_FALSE(tracker.Init());
    // A failed Init keeps the hook it did get and still restarts the count. The second call
    // therefore tries the mouse hook alone, which makes three calls in all, and the third call
    // installs nothing but moves the count to 9000.
    EXPECT_NE(UserIdleTracker::g_hHkKeyboard, nullptr);
    EXPECT_EQ(UserIdleTracker::g_hHkMouse, nullptr);
    EXPECT_EQ(tracker.GetLastTickCount(), 100u);

    fake::Set().mouseHookResult = true;
    fake::Set().tickCount = 5000;
    EXPECT_TRUE(tracker.Init());
    EXPECT_EQ(fake::Calls(), (Strings{"InstallKeyboardHook", "InstallMouseHook", "InstallMouseHook"}));
    EXPECT_EQ(tracker.GetLastTickCount(), 5000u);

    fake::Set().tickCount = 9000;
    EXPECT_TRUE(tracker.Init());
    EXPECT_EQ(fake::Calls().size(), 3u) << "nothing new installed";
    EXPECT_EQ(tracker.GetLastTickCount(), 9000u);
}

TEST_F(IdleTrackerTest, DeletingATrackerWithOneHookRemovesThatHook) {
    fake::Set().keyboardHookResult = false;
    {
        // The inner scope ends the tracker's life before the checks, so the removal is already in
        // the record.
        UserIdleTracker tracker(nullptr);
        EXPECT_FALSE(tracker.Init());
    }
    EXPECT_EQ(fake::Calls(), (Strings{"InstallKeyboardHook", "InstallMouseHook", "RemoveHook(mouse)"}));
    EXPECT_EQ(UserIdleTracker::g_hHkKeyboard, nullptr);
    EXPECT_EQ(UserIdleTracker::g_hHkMouse, nullptr);
}

TEST_F(IdleTrackerTest, OnlyInputEventsAndPointerMovesCount) {
    struct Event {
        const char* what;
        bool mouse;
        int code;
        int32_t x, y;
        bool counts;
    };
    // In order: the stored position starts at (-1, -1).
    const Event events[] = {
        {"first mouse event", true, 0, 0, 0, true},
        {"click in place", true, 0, 0, 0, false},
        {"one pixel right", true, 0, 1, 0, true},
        {"one pixel down", true, 0, 1, 1, true},
        {"not an input event", true, 1, 5, 5, false},
        {"key", false, 0, 0, 0, true},
        {"key, not an input event", false, 2, 0, 0, false},
    };
    UserIdleTracker tracker(nullptr);
    ASSERT_TRUE(tracker.Init());
    // Init leaves the stored position alone. This matters for the first event: (0, 0) counts as a
    // move because it differs from (-1, -1).
    ASSERT_EQ(UserIdleTracker::g_mouseLocX, -1);
    uint32_t now = 1000;
    for (const Event& e : events) {
        uint32_t before = tracker.GetLastTickCount();
        // Each event gets a tick count of its own, from 1001 to 1007, so an ignored event cannot
        // be mistaken for one that counted.
        fake::Set().tickCount = ++now;
        if (e.mouse)
            fake::FireMouseEvent(e.x, e.y, e.code);
        else
            fake::FireKeyboardEvent(e.code);
        EXPECT_EQ(tracker.GetLastTickCount(), e.counts ? now : before) << e.what;
    }
}

// Each hook reports on its own, some time after the input: one may report input older than
// what the other has reported. Input after any spell away counts.
TEST_F(IdleTrackerTest, OlderInputReportedLaterDoesNotMoveTheLastInputBack) {
    UserIdleTracker tracker(nullptr);
    ASSERT_TRUE(tracker.Init());
    // In the second pair the older time is the larger number: 0xFFFFFFF0 lies 32 ms before 0x10,
    // across the wrap. Comparing the plain values would take it for the newer one.
    const struct {
        uint32_t later, older;
    } cases[] = {{5000, 4000}, {0x10, 0xFFFFFFF0}};
    int32_t x = 0;
    for (const auto& c : cases) {
        fake::Set().tickCount = c.later + 1;
        UserIdleTracker::g_dwLastTick = c.later - 1000;
        // The hook functions are called directly because each input needs a time of its own, which
        // the fake's events do not take. The pointer moves at each mouse call, so a late report is
        // passed over for its age and not for lack of movement.
        KeyboardTracker(platform::kHookAction, c.later);
        MouseTracker(platform::kHookAction, ++x, 0, c.older);
        EXPECT_EQ(tracker.GetLastTickCount(), c.later) << c.later;
        EXPECT_EQ(UserIdleTracker::g_mouseLocX, x) << "the position is kept all the same";
        MouseTracker(platform::kHookAction, ++x, 0, c.later + 1);
        EXPECT_EQ(tracker.GetLastTickCount(), c.later + 1) << c.later;
    }

    // From 1000 to 0x90000000 is more than 2^31 ms, so a signed difference would turn negative and
    // make this input look older than the last one.
    fake::Set().tickCount = 0x90000000u;
    UserIdleTracker::g_dwLastTick = 1000;
    KeyboardTracker(platform::kHookAction, 0x90000000u);
    EXPECT_EQ(tracker.GetLastTickCount(), 0x90000000u) << "after more than half the count's range";
}

TEST_F(IdleTrackerTest, TheLastPositionAndTimeOutliveTheTracker) {
    auto tracker = std::make_unique<UserIdleTracker>(nullptr);
    ASSERT_TRUE(tracker->Init());
    fake::Set().tickCount = 700;
    fake::FireMouseEvent(40, 50);
    tracker.reset();
    EXPECT_EQ(UserIdleTracker::g_dwLastTick, 700u);

    fake::Set().tickCount = 800;
    tracker = std::make_unique<UserIdleTracker>(nullptr);
    ASSERT_TRUE(tracker->Init());
    fake::Set().tickCount = 900;
    // The first tracker's position still stands, so this event is no movement for the second
    // tracker either, and the count stays at the 800 set by Init.
    fake::FireMouseEvent(40, 50);
    EXPECT_EQ(tracker->GetLastTickCount(), 800u);
}

} // namespace
