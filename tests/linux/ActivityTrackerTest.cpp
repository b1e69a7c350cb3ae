// The activity tracker on the real input hooks, with synthetic input from XTest.
#include "IdleHook.h"
#include "platform/linux/LinuxPlatform.h"

#include <ctime>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
// After the test framework, whose names the X headers' macros would spoil.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr uint32_t kHour = 3600000;
// The time of an event comes from the server's clock and the tick count from another, each in
// whole milliseconds.
constexpr uint32_t kClockSlackMs = 5;
// How long the pointer must be quiet before its moves come as events again, while input is
// reported at once.
constexpr unsigned kRestMs = 10000;

class ActivityTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        tracker = std::make_unique<UserIdleTracker>(nullptr);
        ASSERT_TRUE(tracker->Init());
        // Two moves, so that the pointer moves even when a test before left it there.
        XTestFakeMotionEvent(display, -1, 101, 101, CurrentTime);
        XTestFakeMotionEvent(display, -1, 100, 100, CurrentTime);
        Deliver();
        ASSERT_EQ(UserIdleTracker::g_mouseLocX, 100);
        ASSERT_EQ(UserIdleTracker::g_mouseLocY, 100);
    }

    void TearDown() override {
        platform::SetInputHookRest(kRestMs);
        tracker.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Hands the synthetic input to the server and what it made of it to the hooks.
    void Deliver() {
        XSync(display, False);
        platform::DeliverInputHookEvents();
    }

    // Whether the input restarted the idle time; when it did, to the time of the input.
    bool Counts(const std::function<void()>& input) {
        ApartFromTheInputBefore();
        const uint32_t stale = platform::GetTickCount() - kHour;
        UserIdleTracker::g_dwLastTick = stale;
        const uint32_t before = platform::GetTickCount();
        input();
        Deliver();
        // Reading the time may count a key still held.
        const uint32_t last = tracker->GetLastTickCount();
        const uint32_t after = platform::GetTickCount();
        if (last == stale)
            return false;
        ExpectBetween(last, before, after);
        return true;
    }

    // The hooks tell new input from input seen before by its time, known to a few milliseconds.
    static void ApartFromTheInputBefore() { usleep(20000); }

    static void ExpectBetween(uint32_t last, uint32_t before, uint32_t after) {
        EXPECT_LE(last - (before - kClockSlackMs), after + kClockSlackMs - (before - kClockSlackMs))
            << "the time of the input: " << before << " to " << after << ", counted " << last;
    }

    void Key(bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), press, CurrentTime);
    }

    void Keystroke() {
        Key(true);
        Key(false);
    }

    // The moments around input given with the last input an hour old.
    struct Given {
        uint32_t stale, before, after;
    };
    Given GiveInput(const std::function<void()>& input) {
        Given given{platform::GetTickCount() - kHour, 0, 0};
        UserIdleTracker::g_dwLastTick = given.stale;
        given.before = platform::GetTickCount();
        input();
        XSync(display, False);
        given.after = platform::GetTickCount();
        return given;
    }

    // A keystroke and a pointer move, each a way the user's input may come.
    std::vector<std::pair<const char*, std::function<void()>>> KeystrokeAndMove() {
        return {{"keystroke", [this] { Keystroke(); }},
                {"move", [this] { XTestFakeRelativeMotionEvent(display, 2, 1, CurrentTime); }}};
    }

    // Input that the hooks have seen, so that what comes next is new.
    void SeeTheInputSoFar() {
        ApartFromTheInputBefore();
        Keystroke();
        XTestFakeRelativeMotionEvent(display, -1, 0, CurrentTime);
        Deliver();
        ApartFromTheInputBefore();
    }

    void Button(unsigned button) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }

    // Runs the main loop until `done` or for at most `limitMs`; whether `done` came true.
    template <typename Done> static bool RunMainLoop(unsigned limitMs, Done done) {
        bool timeUp = false;
        guint limit = g_timeout_add(
            limitMs,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timeUp);
        while (!done() && !timeUp)
            g_main_context_iteration(nullptr, TRUE);
        if (!timeUp)
            g_source_remove(limit);
        return done();
    }

    // The X connections of this process that the server still serves.
    int ConnectionsOfThisProcess() {
        XResClientIdSpec everyClient{0, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(display, 1, &everyClient, &count, &ids) != Success)
            return -1;
        int ours = 0;
        for (long i = 0; i < count; ++i)
            ours += XResGetClientPid(&ids[i]) == getpid();
        XResClientIdsDestroy(count, ids);
        return ours;
    }

    Display* display = nullptr;
    std::unique_ptr<UserIdleTracker> tracker;
};

TEST_F(ActivityTrackerTest, KeyPressAndReleaseCount) {
    EXPECT_TRUE(Counts([&] { Key(true); })) << "press";
    EXPECT_TRUE(Counts([&] { Key(false); })) << "release";
}

// The server's own repeats make no raw events: the hook passes one on for a held key whenever the
// time is read, and none once the key is up.
TEST_F(ActivityTrackerTest, AHeldKeyKeepsCountingUntilReleased) {
    ApartFromTheInputBefore();
    Key(true);
    Deliver();
    for (int repeat = 1; repeat <= 2; ++repeat) {
        usleep(100000);
        UserIdleTracker::g_dwLastTick = platform::GetTickCount() - kHour;
        const uint32_t before = platform::GetTickCount();
        const uint32_t last = tracker->GetLastTickCount();
        ExpectBetween(last, before, platform::GetTickCount());
    }
    Key(false);
    Deliver();
    const uint32_t stale = platform::GetTickCount() - kHour;
    UserIdleTracker::g_dwLastTick = stale;
    EXPECT_EQ(tracker->GetLastTickCount(), stale) << "no repeat after the release";
}

// Keys and the pointer never wake the program: their input is passed on when the time is read,
// so that a reader never sees a time older than the input that has reached the server; and it
// counts at its own time, however much later it is read.
TEST_F(ActivityTrackerTest, ReadingTheTimePassesOnInputAtItsOwnTime) {
    for (const auto& [name, input] : KeystrokeAndMove()) {
        SCOPED_TRACE(name);
        SeeTheInputSoFar();
        const Given given = GiveInput(input);
        RunMainLoop(300, [] { return false; });
        EXPECT_EQ(UserIdleTracker::g_dwLastTick, given.stale) << "passed on without a read";
        ExpectBetween(tracker->GetLastTickCount(), given.before, given.after);
    }
}

// While input is reported at once, as when the program waits for the user's return with no
// timer running, a key and the pointer's first move after a rest reach the tracker through the
// main loop, each time, at their own time; a move followed by clicks in place counts when it moved.
// Once that ends, input waits for a read again.
TEST_F(ActivityTrackerTest, ReportedAtOnceKeysAndMovesCountWithoutARead) {
    // The tick count once the server has taken the move in.
    uint32_t moved = 0;
    auto move = [&] {
        XTestFakeRelativeMotionEvent(display, 1, 1, CurrentTime);
        XSync(display, False);
        moved = platform::GetTickCount();
    };
    const std::vector<std::pair<const char*, std::function<void()>>> inputs = {
        {"keystroke",
         [&] {
             Keystroke();
             moved = platform::GetTickCount();
         }},
        {"move", move},
        {"move, then click", [&] {
             move();
             usleep(50000);
             Button(1);
         }}};
    platform::SetInputHookRest(50);
    SeeTheInputSoFar();
    platform::ReportInputAtOnce(true);
    for (int round = 1; round <= 2; ++round) {
        for (const auto& [name, input] : inputs) {
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
            // The pointer quiet for a rest: its moves come as events again.
            RunMainLoop(300, [] { return false; });
            const Given given = GiveInput(input);
            EXPECT_TRUE(
                RunMainLoop(5000, [&] { return UserIdleTracker::g_dwLastTick != given.stale; }));
            // Reading the time changes nothing.
            Deliver();
            ExpectBetween(tracker->GetLastTickCount(), given.before, moved);
        }
    }

    platform::ReportInputAtOnce(false);
    for (const auto& [name, input] : KeystrokeAndMove()) {
        SCOPED_TRACE(std::string(name) + ", no longer at once");
        RunMainLoop(300, [] { return false; });
        const Given given = GiveInput(input);
        RunMainLoop(300, [] { return false; });
        EXPECT_EQ(UserIdleTracker::g_dwLastTick, given.stale) << "passed on without a read";
    }
}

// Input that waited for the resting hooks through a suspend of the system came before it, as a
// user who suspends a system stops using it: the time asleep counts as time away.
TEST_F(ActivityTrackerTest, InputThatWaitedThroughASuspendCountsBeforeIt) {
    for (const auto& [name, input] : KeystrokeAndMove()) {
        SCOPED_TRACE(name);
        SeeTheInputSoFar();
        const Given given = GiveInput(input);
        platform::AddTimeAsleep(kHour);
        Deliver();
        ExpectBetween(tracker->GetLastTickCount(), given.before, given.after);
    }
}

// The kernel cancels a timer on the real-time clock at a wake from a suspend as it does when the
// clock is set, which the test does (to the time it has just read). A setting of the clock alone,
// as some systems make every few seconds, is no wake. After time asleep, the watch passes on the
// input that came before, dated before that time, before it tells of the wake; input after it
// counts at its own time.
TEST_F(ActivityTrackerTest, AWakeFromASuspendPassesOnTheInputBeforeItFirst) {
    SeeTheInputSoFar();
    int wakes = 0;
    uint32_t lastAtWake = 0;
    platform::WatchSystemResume([&] {
        ++wakes;
        lastAtWake = UserIdleTracker::g_dwLastTick;
    });
    const auto setClock = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return clock_settime(CLOCK_REALTIME, &now) == 0;
    };
    if (!setClock()) {
        platform::WatchSystemResume(nullptr);
        GTEST_SKIP() << "setting the clock is not allowed here";
    }
    RunMainLoop(300, [] { return false; });
    EXPECT_EQ(wakes, 0) << "the clock set without time asleep";

    const Given given = GiveInput([this] { Keystroke(); });
    platform::AddTimeAsleep(kHour);
    ASSERT_TRUE(setClock());
    EXPECT_TRUE(RunMainLoop(5000, [&] { return wakes > 0; }));
    platform::WatchSystemResume(nullptr);
    EXPECT_EQ(wakes, 1);
    ExpectBetween(lastAtWake, given.before, given.after);
    EXPECT_TRUE(Counts([this] { Keystroke(); }));
}

TEST_F(ActivityTrackerTest, ARelativeMoveCountsWithTheRealPointerPosition) {
    EXPECT_TRUE(Counts([&] { XTestFakeRelativeMotionEvent(display, 3, -2, CurrentTime); }));
    EXPECT_EQ(UserIdleTracker::g_mouseLocX, 103);
    EXPECT_EQ(UserIdleTracker::g_mouseLocY, 98);
}

TEST_F(ActivityTrackerTest, ClicksAndWheelTurnsInPlaceDoNotCount) {
    for (unsigned button : {1u, 3u, 4u, 5u})
        EXPECT_FALSE(Counts([&] { Button(button); })) << "button " << button;
}

TEST_F(ActivityTrackerTest, ASecondInitInstallsNothingAndRestartsTheCount) {
    const platform::HookHandle keyboard = UserIdleTracker::g_hHkKeyboard;
    const platform::HookHandle mouse = UserIdleTracker::g_hHkMouse;
    const int connections = ConnectionsOfThisProcess();
    EXPECT_TRUE(Counts([&] { EXPECT_TRUE(tracker->Init()); }));
    EXPECT_EQ(UserIdleTracker::g_hHkKeyboard, keyboard);
    EXPECT_EQ(UserIdleTracker::g_hHkMouse, mouse);
    EXPECT_EQ(ConnectionsOfThisProcess(), connections);
    EXPECT_TRUE(Counts([&] { Keystroke(); })) << "the hooks still work";
}

// The two hooks share one connection, and either may be removed on its own.
TEST_F(ActivityTrackerTest, AHookRemovedOnItsOwnLeavesTheOtherWorking) {
    for (const bool removeKeyboard : {true, false}) {
        SCOPED_TRACE(removeKeyboard ? "keyboard removed" : "mouse removed");
        tracker = std::make_unique<UserIdleTracker>(nullptr);
        ASSERT_TRUE(tracker->Init());
        platform::HookHandle& removed =
            removeKeyboard ? UserIdleTracker::g_hHkKeyboard : UserIdleTracker::g_hHkMouse;
        platform::RemoveHook(removed);
        removed = nullptr;
        for (const auto& [name, input] : KeystrokeAndMove()) {
            const bool keystroke = std::string(name) == "keystroke";
            EXPECT_EQ(Counts(input), keystroke != removeKeyboard) << name;
        }
    }
}

// The tracker's two hooks share one connection.
TEST_F(ActivityTrackerTest, DeletingTheTrackerEndsItsConnectionToTheServer) {
    const int connections = ConnectionsOfThisProcess();
    tracker.reset();
    EXPECT_EQ(UserIdleTracker::g_hHkKeyboard, nullptr);
    EXPECT_EQ(UserIdleTracker::g_hHkMouse, nullptr);
    // The server notices a closed connection on its own schedule; ask until it has.
    int left = connections;
    for (int attempt = 0; attempt < 1000 && left != connections - 1; ++attempt) {
        usleep(1000);
        left = ConnectionsOfThisProcess();
    }
    EXPECT_EQ(left, connections - 1);

    tracker = std::make_unique<UserIdleTracker>(nullptr);
    ASSERT_TRUE(tracker->Init()) << "installs again";
    EXPECT_EQ(ConnectionsOfThisProcess(), connections);
}

} // namespace
