// The keyboard and mouse block against the X server: synthetic keys and clicks (XTest) aimed at
// a small window of the test's own, which records what reaches it.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <glib.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>

namespace {

using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A guard against a hang, not a measure: every wait ends far sooner when things work.
constexpr auto kPatience = 20s;

// Runs whatever waits in the GUI thread's main loop.
void TurnMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

class TestWindow {
public:
    TestWindow() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr)
            throw std::runtime_error("no X server");
        XSetWindowAttributes attributes{};
        attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                ButtonReleaseMask | StructureNotifyMask;
        // Placed by the test alone, above the windows of any other test on this server.
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), kLeft, kTop, 200, 150, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWEventMask | CWOverrideRedirect, &attributes);
        XMapRaised(display, window);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify);
    }

    ~TestWindow() {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // Keys go to the window and the pointer rests on it.
    void TakeFocus() {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XTestFakeMotionEvent(display, DefaultScreen(display), kLeft + 100, kTop + 75, CurrentTime);
        XSync(display, False);
    }

    void Key(KeySym symbol, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), press, CurrentTime);
        XSync(display, False);
    }

    void Tap(KeySym symbol) {
        Key(symbol, true);
        Key(symbol, false);
    }

    void Click() {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    // Taps the marker and returns what reached the window up to its release, marker included:
    // "press a", "release a", "press button" ...
    Strings EventsThroughMarker(KeySym marker = XK_z) {
        TakeFocus();
        Tap(marker);
        Strings seen;
        Clock::time_point giveUp = Clock::now() + kPatience;
        while (Clock::now() < giveUp) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ButtonPress || event.type == ButtonRelease) {
                    seen.push_back(event.type == ButtonPress ? "press button" : "release button");
                } else if (event.type == KeyPress || event.type == KeyRelease) {
                    KeySym symbol = XLookupKeysym(&event.xkey, 0);
                    seen.push_back((event.type == KeyPress ? "press " : "release ") +
                                   std::string(XKeysymToString(symbol)));
                    if (event.type == KeyRelease && symbol == marker)
                        return seen;
                }
            }
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 100);
        }
        ADD_FAILURE() << "the marker never arrived";
        return seen;
    }

    // Whether another client holds the keyboard or the pointer: a grab of our own is refused.
    bool KeyboardGrabbedElsewhere() {
        bool refused = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) != GrabSuccess;
        XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return refused;
    }

    bool PointerGrabbedElsewhere() {
        bool refused = XGrabPointer(display, window, False, 0, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime) != GrabSuccess;
        XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        return refused;
    }

    bool Blocked() { return KeyboardGrabbedElsewhere() && PointerGrabbedElsewhere(); }
    bool Free() { return !KeyboardGrabbedElsewhere() && !PointerGrabbedElsewhere(); }

    Display* const display;

private:
    static constexpr int kLeft = 20;
    static constexpr int kTop = 20;
    Window window = None;
};

// Polls until the condition holds; false if it never does. The main loop turns meanwhile
// only when asked to.
bool WaitUntil(const std::function<bool()>& condition, bool turnMainLoop) {
    Clock::time_point giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
        if (turnMainLoop)
            TurnMainLoop();
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

const Strings kOnlyTheMarker = {"press z", "release z"};

class InputBlockTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::BlockInput(false);
        platform::SetMainLoopStallLimit(10000);
    }

    TestWindow window;
};

TEST_F(InputBlockTest, KeysAndClicksDoNotArriveWhileBlockedAndDoAfterwards) {
    window.TakeFocus();
    ASSERT_TRUE(platform::BlockInput(true));
    EXPECT_TRUE(window.Blocked());
    window.Tap(XK_a);
    window.Click();
    // Renewed while held: no gap in which input slips through.
    ASSERT_TRUE(platform::BlockInput(true));
    window.Tap(XK_b);
    ASSERT_TRUE(platform::BlockInput(false));
    EXPECT_TRUE(window.Free()) << "both grabs go with the unblock";
    EXPECT_EQ(window.EventsThroughMarker(), kOnlyTheMarker);

    window.Tap(XK_a);
    window.Click();
    EXPECT_EQ(window.EventsThroughMarker(), (Strings{"press a", "release a", "press button",
                                                     "release button", "press z", "release z"}));
}

TEST_F(InputBlockTest, CtrlAltDeleteLiftsTheBlockAndItsReleasesReachTheWindow) {
    struct Case {
        KeySym control, alt, del;
    };
    for (Case c :
         {Case{XK_Control_L, XK_Alt_L, XK_Delete}, Case{XK_Control_R, XK_Alt_L, XK_KP_Delete}}) {
        window.TakeFocus();
        ASSERT_TRUE(platform::BlockInput(true));
        window.Key(c.control, true);
        window.Key(c.alt, true);
        window.Key(c.del, true);
        ASSERT_TRUE(WaitUntil([&] { return window.Free(); }, false));
        window.Key(c.del, false);
        window.Key(c.alt, false);
        window.Key(c.control, false);
        window.Click();
        EXPECT_EQ(window.EventsThroughMarker(),
                  (Strings{"release " + std::string(XKeysymToString(c.del)),
                           "release " + std::string(XKeysymToString(c.alt)),
                           "release " + std::string(XKeysymToString(c.control)), "press button",
                           "release button", "press z", "release z"}));
    }
}

TEST_F(InputBlockTest, DeleteWithoutBothModifiersKeepsTheBlock) {
    window.TakeFocus();
    ASSERT_TRUE(platform::BlockInput(true));
    window.Key(XK_Control_L, true);
    window.Tap(XK_Delete);
    window.Key(XK_Control_L, false);
    window.Key(XK_Alt_L, true);
    window.Tap(XK_Delete);
    window.Key(XK_Alt_L, false);
    window.Tap(XK_Delete);
    EXPECT_TRUE(window.Blocked());
    window.Tap(XK_y);
    ASSERT_TRUE(platform::BlockInput(false));
    EXPECT_EQ(window.EventsThroughMarker(), kOnlyTheMarker);
}

TEST_F(InputBlockTest, ARequestAfterCtrlAltDeleteBlocksAgain) {
    window.TakeFocus();
    ASSERT_TRUE(platform::BlockInput(true));
    window.Key(XK_Control_L, true);
    window.Key(XK_Alt_L, true);
    window.Tap(XK_Delete);
    ASSERT_TRUE(WaitUntil([&] { return window.Free(); }, false));
    window.Key(XK_Alt_L, false);
    window.Key(XK_Control_L, false);
    window.EventsThroughMarker();

    ASSERT_TRUE(platform::BlockInput(true));
    EXPECT_TRUE(window.Blocked());
    window.Tap(XK_a);
    ASSERT_TRUE(platform::BlockInput(false));
    EXPECT_EQ(window.EventsThroughMarker(), kOnlyTheMarker);
}

TEST_F(InputBlockTest, AGrabHeldByAnotherClientIsWaitedFor) {
    window.TakeFocus();
    ASSERT_EQ(XGrabKeyboard(window.display, DefaultRootWindow(window.display), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(window.display, False);
    EXPECT_FALSE(platform::BlockInput(true)) << "the keyboard is not ours yet";
    XUngrabKeyboard(window.display, CurrentTime);
    XSync(window.display, False);
    ASSERT_TRUE(WaitUntil([&] { return window.KeyboardGrabbedElsewhere(); }, false));
    window.Tap(XK_a);
    ASSERT_TRUE(platform::BlockInput(false));
    EXPECT_EQ(window.EventsThroughMarker(), kOnlyTheMarker);
}

TEST_F(InputBlockTest, AStalledMainLoopLiftsTheBlockUntilTheNextRequest) {
    platform::SetMainLoopStallLimit(1500);
    window.TakeFocus();
    ASSERT_TRUE(platform::BlockInput(true));
    // A turning main loop keeps the block well past the limit.
    Clock::time_point end = Clock::now() + 4s;
    while (Clock::now() < end) {
        TurnMainLoop();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(window.Blocked());

    // The loop stands still, as in a hang.
    ASSERT_TRUE(WaitUntil([&] { return window.Free(); }, false));
    TurnMainLoop(); // the program recovers: still lifted
    window.Tap(XK_a);
    EXPECT_EQ(window.EventsThroughMarker(),
              (Strings{"press a", "release a", "press z", "release z"}));

    ASSERT_TRUE(platform::BlockInput(true));
    EXPECT_TRUE(window.Blocked());
}

} // namespace
