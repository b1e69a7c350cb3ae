// The real main window and input hooks on the test's own X server: a period held for the user's
// return runs no timer, and the user's first key or pointer move, given through XTest, starts the
// new period within a second.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "IdleHook.h"
#include "platform/Platform.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

class ReturnAfterAbsenceTest : public DesktopFrameFixture {
protected:
    // The frame as started, ticking on its own timer, with smart time control on and a rest of
    // a minute.
    TaviFrm& StartTicking() {
        ConstructFrame();
        frame->Show(true);
        frame->LoadAndApplySettings();
        frame->spinBreakLength->SetValue(1);
        frame->cbSmartControl->SetValue(true);
        wxCommandEvent blank;
        frame->cbSmartControlClick(blank);
        return *frame;
    }

    // Runs the main loop for the given time.
    static void RunFor(std::chrono::milliseconds span) {
        const auto end = Clock::now() + span;
        WaitFor([&] { return Clock::now() >= end; });
    }
};

TEST_F(ReturnAfterAbsenceTest, TheFirstKeyOrMoveStartsTheNewPeriodWithinASecond) {
    Display* display = XDisplay();
    const std::vector<std::pair<const char*, std::function<void()>>> inputs = {
        {"key",
         [display] {
             const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
             XTestFakeKeyEvent(display, shift, True, CurrentTime);
             XTestFakeKeyEvent(display, shift, False, CurrentTime);
         }},
        {"pointer move", [display] { XTestFakeRelativeMotionEvent(display, 5, 3, CurrentTime); }},
    };
    for (const auto& [name, giveInput] : inputs) {
        SCOPED_TRACE(name);
        TaviFrm& f = StartTicking();
        // The hooks have seen the input so far; then the user is taken for away since a minute.
        RunFor(std::chrono::milliseconds(1500));
        UserIdleTracker::g_dwLastTick = platform::GetTickCount() - 61000;
        ASSERT_TRUE(WaitFor([&] { return !f.isWorking; })) << "the period did not stop";
        EXPECT_TRUE(f.waitingForReturn);
        RunFor(std::chrono::milliseconds(1500));
        EXPECT_FALSE(f.timerUpdateControls->IsRunning() || f.quietTimer->IsRunning())
            << "a timer runs while nobody is there";
        EXPECT_FALSE(f.isWorking);

        const auto given = Clock::now();
        giveInput();
        XSync(display, False);
        EXPECT_TRUE(WaitFor([&] { return f.isWorking; }));
        EXPECT_LT(Clock::now() - given, std::chrono::seconds(1));
        EXPECT_EQ(f.workTimeLeft, 60 * f.spinWorkLength->GetValue() - 2) << "a full period";
        DestroyFrame();
    }
}

} // namespace
