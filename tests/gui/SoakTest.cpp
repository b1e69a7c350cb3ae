// Eleven and a half days of schedule (a million one-second ticks) through the real frame with
// every feature on: no window or object left behind, memory flat, and the schedule still exact.
#include "MoreMinutesDlg.h"
#include "RestTimeDlg.h"
#include "support/FrameFixture.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

namespace fake = platform::fake;

constexpr int kTotalTicks = 1'000'000;
constexpr int kWorkMinutes = 10;
constexpr int kBreakMinutes = 2;
constexpr int kWorkTicks = 60 * kWorkMinutes;
constexpr int kRestTicks = 60 * kBreakMinutes;
// The offer shows at the tick that displays 64 seconds left.
constexpr int kOfferTick = kWorkTicks - 64;
constexpr int kExtraTicks = 5 * 60;
// After the last input, the tick that finds the user idle for a whole rest, and the one at
// which the user comes back.
constexpr int kIdleStopTick = kRestTicks;
constexpr int kReturnTick = kIdleStopTick + 30;
// The millisecond count starts this far before its wrap, which the run crosses about halfway.
constexpr uint32_t kStartTickCount = 0xFFFFFFFFu - 500'000'000u;

// What the user does in one working period and the rest after it. Every kind ends where a fresh
// period has just started.
enum class Cycle {
    TakeOffer,   // takes the five more minutes at once
    IgnoreOffer, // lets the offer count down and close itself
    IdleSpell,   // goes away early in the period (smart time control stops it), comes back,
                 // then closes the offer of the new period
};
constexpr Cycle kPattern[] = {Cycle::TakeOffer, Cycle::IgnoreOffer, Cycle::IdleSpell};

int CycleTicks(Cycle cycle) {
    switch (cycle) {
    case Cycle::TakeOffer:
        return kWorkTicks + kExtraTicks + kRestTicks;
    case Cycle::IgnoreOffer:
        return kWorkTicks + kRestTicks;
    case Cycle::IdleSpell:
        return kReturnTick - 1 + kWorkTicks + kRestTicks;
    }
    return 0;
}

// Resident memory in bytes.
long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

template <typename Window> int CountTopLevel() {
    return static_cast<int>(std::count_if(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                                          [](wxWindow* w) { return dynamic_cast<Window*>(w); }));
}

MoreMinutesDlg* FindOffer() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* offer = dynamic_cast<MoreMinutesDlg*>(window);
            offer != nullptr && !wxTheApp->IsScheduledForDestruction(offer))
            return offer;
    return nullptr;
}

// The calls of one cycle, counted as they come so that the record never grows.
struct CallCounts {
    int blockInput = 0, releaseInput = 0, monitorOff = 0, monitorOn = 0, lock = 0, balloon = 0,
        osdPaint = 0;
    std::string lastOsdPaint;
};

class SoakTest : public FrameFixture {
protected:
    TaviFrm& Start() {
        TaviFrm& f = StartFrame();
        // Ticks come from the test alone.
        f.timerUpdateControls->Stop();
        // Hidden in the tray, as it spends most days.
        f.Show(false);
        f.spinWorkLength->SetValue(kWorkMinutes);
        f.spinBreakLength->SetValue(kBreakMinutes);
        for (wxCheckBox* box : {f.cbMonitor, f.cbLock, f.cbMoreMinutes, f.cbWSLock, f.cbNotify,
                                f.cbOSD, f.cbTransparent})
            box->SetValue(true);
        // Input stays blocked through the rest: the block is renewed at every tick.
        f.cbCtrlAltDel->SetValue(false);
        f.slTransparency->SetValue(30);
        fake::Set().tickCount = now;
        Click(&TaviFrm::cbOSDClick, f);
        f.cbSmartControl->SetValue(true);
        Click(&TaviFrm::cbSmartControlClick, f);
        Click(&TaviFrm::btnApplyClick, f);
        return f;
    }

    // One second: the user's input (unless away), the clock, then the tick, and the delay of a
    // monitor-off that it started, which runs out within the second.
    void Second(bool userPresent) {
        now += 1000;
        fake::Set().tickCount = now;
        if (userPresent)
            fake::FireKeyboardEvent();
        Tick();
        fake::ElapseMonitorOffDelay();
        Count();
    }

    void Count() {
        for (const std::string& call : Calls()) {
            if (call == "BlockInput(1)")
                ++counts.blockInput;
            else if (call == "BlockInput(0)")
                ++counts.releaseInput;
            else if (call == "MonitorPower(2)")
                ++counts.monitorOff;
            else if (call == "MonitorPower(-1)")
                ++counts.monitorOn;
            else if (call == "Lock()")
                ++counts.lock;
            else if (call.rfind("Balloon(", 0) == 0)
                ++counts.balloon;
            else if (call.rfind("OsdPaint(", 0) == 0) {
                ++counts.osdPaint;
                counts.lastOsdPaint = call;
            }
        }
        Calls().clear();
    }

    // A working period from its first tick, with the offer handled as the cycle says, then the
    // whole rest; stops early after `limit` ticks (counted from the period's first tick).
    int Period(Cycle cycle, int limit) {
        int ticks = 0;
        const int workTicks = kWorkTicks + (cycle == Cycle::TakeOffer ? kExtraTicks : 0);
        for (; ticks < std::min(limit, workTicks + kRestTicks); ++ticks) {
            Second(true);
            if (ticks + 1 == kOfferTick) {
                MoreMinutesDlg* offer = FindOffer();
                EXPECT_NE(offer, nullptr) << "the offer at " << ticks;
                if (offer != nullptr && cycle == Cycle::TakeOffer)
                    offer->btnTakeMoreClick(blank);
                else if (offer != nullptr && cycle == Cycle::IdleSpell)
                    offer->btnCloseClick(blank);
            }
            // The offer's own countdown, a second at a time as its timer would run it.
            MoreMinutesDlg* offer = FindOffer();
            if (cycle == Cycle::IgnoreOffer && ticks + 1 > kOfferTick && offer != nullptr) {
                wxTimerEvent second(offer->timerClose);
                offer->timerCloseTimer(second);
            }
        }
        return ticks;
    }

    // Runs a cycle, or its first `limit` ticks; returns the ticks run.
    int RunCycle(Cycle cycle, int limit) {
        int ticks = 0;
        if (cycle == Cycle::IdleSpell) {
            static_assert(kIdleStopTick < kOfferTick, "the period stops before its offer");
            for (; ticks < std::min(limit, kReturnTick - 1); ++ticks) {
                Second(false);
                if (ticks + 1 == kIdleStopTick - 1) {
                    EXPECT_TRUE(f().isWorking);
                }
                if (ticks + 1 == kIdleStopTick) {
                    EXPECT_FALSE(f().isWorking);
                }
            }
            if (ticks == kReturnTick - 1)
                ticks += Period(cycle, limit - ticks);
        } else {
            ticks = Period(cycle, limit);
        }
        // Windows closed during the cycle go, and the toolkit handles what the X server said.
        wxTheApp->ProcessIdle();
        wxYield();
        return ticks;
    }

    // The frame at the end of a whole cycle: a fresh period has just started, and the cycle
    // made exactly one rest with every action.
    void ExpectCycleEnd(TaviFrm& f, Cycle cycle, int index) {
        SCOPED_TRACE("cycle " + std::to_string(index));
        ASSERT_TRUE(f.isWorking);
        ASSERT_FALSE(f.isResting);
        ASSERT_EQ(f.workTimeLeft, kWorkTicks - 1);
        ASSERT_EQ(f.restDlg, nullptr);
        ASSERT_EQ(f.editRestRemaining->GetValue(), "0:00:00");
        ASSERT_EQ(CountTopLevel<MoreMinutesDlg>(), 0);
        ASSERT_EQ(CountTopLevel<RestTimeDlg>(), 0);
        // The rest's start and each of its ticks block input.
        ASSERT_EQ(counts.blockInput, 1 + kRestTicks);
        ASSERT_EQ(counts.releaseInput, 1);
        ASSERT_EQ(counts.monitorOff, 1);
        ASSERT_EQ(counts.monitorOn, 1);
        ASSERT_EQ(counts.lock, 1);
        ASSERT_EQ(counts.balloon, 1);
        ASSERT_EQ(counts.osdPaint, CycleTicks(cycle)) << "the on-screen timer, once a tick";
        ASSERT_EQ(counts.lastOsdPaint, "OsdPaint(0:00:00|00FFFF|FF0000)");
        counts = {};
    }

    TaviFrm& f() { return *frame; }

    uint32_t now = kStartTickCount;
    CallCounts counts;
    wxCommandEvent blank;
};

TEST_F(SoakTest, AMillionTicksWithEveryFeatureLeaveNothingBehindAndStayExact) {
    TaviFrm& f = Start();
    Calls().clear();
    const size_t windowsAtStart = wxTopLevelWindows.size();
    const size_t childrenAtStart = f.GetChildren().size();

    int ticks = 0;
    int cycles = 0;
    long residentAfterWarmUp = 0;
    bool wrapped = false;
    for (;;) {
        Cycle cycle = kPattern[cycles % std::size(kPattern)];
        if (ticks + CycleTicks(cycle) > kTotalTicks)
            break;
        ticks += RunCycle(cycle, CycleTicks(cycle));
        wrapped = wrapped || now < kStartTickCount;
        ExpectCycleEnd(f, cycle, cycles);
        if (HasFatalFailure())
            return;
        if (++cycles == 30)
            residentAfterWarmUp = ResidentBytes();
    }
    EXPECT_TRUE(wrapped) << "the millisecond count crossed its wrap";

    // The rest of the million ticks: part of a period with the five more minutes taken.
    Cycle last = kPattern[cycles % std::size(kPattern)];
    ASSERT_EQ(last, Cycle::TakeOffer) << "the remainder below assumes this kind";
    const int remainder = kTotalTicks - ticks;
    ASSERT_GT(remainder, kOfferTick);
    ASSERT_LT(remainder, kWorkTicks + kExtraTicks);
    ASSERT_EQ(RunCycle(last, remainder), remainder);
    ticks += remainder;
    EXPECT_EQ(ticks, kTotalTicks);
    EXPECT_TRUE(f.isWorking);
    EXPECT_FALSE(f.isResting);
    const int shownSeconds = kWorkTicks + kExtraTicks - remainder;
    EXPECT_EQ(f.workTimeLeft, shownSeconds - 1);
    const wxString shown = wxString::Format("0:%02d:%02d", shownSeconds / 60, shownSeconds % 60);
    EXPECT_EQ(f.workTimeText, shown);
    // What the ticks left behind, before the window first reaches the screen and the toolkit
    // draws it.
    const long residentAfterTicks = ResidentBytes();
    f.Show(true); // brought back from the tray, the window shows the current time at once
    EXPECT_EQ(f.editRemainingTime->GetValue(), shown);
    EXPECT_EQ(counts.lastOsdPaint, "OsdPaint(" + shown.ToStdString() + "|00FFFF|FF0000)");
    EXPECT_FALSE(f.canOfferMoreMinutes);

    // Nothing left behind.
    EXPECT_EQ(wxTopLevelWindows.size(), windowsAtStart);
    EXPECT_EQ(f.GetChildren().size(), childrenAtStart);
    EXPECT_FALSE(wxTheApp->HasPendingEvents());

#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's quarantine holds freed memory back on purpose; its leak check
    // covers that build instead.
    const long growth = residentAfterTicks - residentAfterWarmUp;
    RecordProperty("resident_growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, 1024 * 1024) << "resident memory grew by " << growth << " bytes";
#else
    (void)residentAfterWarmUp;
    (void)residentAfterTicks;
#endif
}

} // namespace
