// Monitor power over DPMS, against a server's DPMS state kept here: the tests' virtual X server
// has none. The linker takes the definitions below for the extension's functions, in this test
// program only; the server starts without DPMS, as the virtual one is.
#include "platform/Platform.h"

#include <array>
#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
// The extension's header needs Xlib's types first.
#include <X11/Xlib.h>

#include <X11/extensions/dpms.h>

namespace {

// Standby, suspend and off, in seconds.
using Timeouts = std::array<CARD16, 3>;

struct DpmsServer {
    bool present = false;
    bool enabled = false;
    CARD16 level = DPMSModeOn;
    Timeouts timeouts = {};
};
DpmsServer server;

} // namespace

extern "C" {
Bool DPMSQueryExtension(Display*, int* eventBase, int* errorBase) {
    *eventBase = *errorBase = 0;
    return server.present;
}
Bool DPMSCapable(Display*) {
    return server.present;
}
Status DPMSInfo(Display*, CARD16* level, BOOL* enabled) {
    *level = server.level;
    *enabled = server.enabled;
    return server.present;
}
Status DPMSEnable(Display*) {
    server.enabled = true;
    return 1;
}
Status DPMSDisable(Display*) {
    server.enabled = false;
    server.level = DPMSModeOn;
    return 1;
}
// The server forces a level only while DPMS is on.
Status DPMSForceLevel(Display*, CARD16 level) {
    if (server.enabled)
        server.level = level;
    return 1;
}
Bool DPMSGetTimeouts(Display*, CARD16* standby, CARD16* suspend, CARD16* off) {
    *standby = server.timeouts[0];
    *suspend = server.timeouts[1];
    *off = server.timeouts[2];
    return server.present;
}
Status DPMSSetTimeouts(Display*, CARD16 standby, CARD16 suspend, CARD16 off) {
    server.timeouts[0] = standby;
    server.timeouts[1] = suspend;
    server.timeouts[2] = off;
    return 1;
}
}

namespace {

class MonitorPowerTest : public ::testing::Test {
protected:
    void TearDown() override { server = DpmsServer{}; }
};

TEST_F(MonitorPowerTest, AServerWithoutDpmsHasNoMonitorPower) {
    EXPECT_FALSE(platform::IsMonitorPowerAvailable());
    platform::SetMonitorPower(2);
    EXPECT_FALSE(server.enabled);
}

// DPMS is on while the monitor is held off, and then the server may not power the monitor down
// by itself, even once the user's own input woke it and the program never switched it back on
// (the button of the rest window with the option clear, the option cleared during the rest, a
// quit during the rest). Where the user had switched DPMS off, it is only ever used for that;
// where the user has it on, its timeouts stay the user's.
TEST_F(MonitorPowerTest, HoldingTheMonitorOffLeavesTheUsersDpmsAsItWas) {
    struct Case {
        const char* name;
        bool userDpms;
        Timeouts userTimeouts;
        Timeouts timeoutsWhileOff;
    };
    const Case cases[] = {
        {"user's DPMS off", false, {600, 600, 600}, {0, 0, 0}},
        {"user's DPMS on", true, {300, 600, 900}, {300, 600, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = DpmsServer{true, c.userDpms, DPMSModeOn, c.userTimeouts};
        ASSERT_TRUE(platform::IsMonitorPowerAvailable());
        platform::SetMonitorPower(2);
        EXPECT_TRUE(server.enabled);
        EXPECT_EQ(server.level, DPMSModeOff);
        EXPECT_EQ(server.timeouts, c.timeoutsWhileOff) << "while the monitor is held off";

        server.level = DPMSModeOn; // input wakes the monitor
        EXPECT_EQ(server.timeouts, c.timeoutsWhileOff) << "after input woke the monitor";

        platform::SetMonitorPower(-1);
        EXPECT_EQ(server.enabled, c.userDpms);
        EXPECT_EQ(server.level, DPMSModeOn);
        EXPECT_EQ(server.timeouts, c.userTimeouts) << "once the monitor came back";
    }
}

// However the rest went, what was switched on to hold the monitor off is switched off again;
// what the user had is left alone, the monitor held off included.
TEST_F(MonitorPowerTest, ARestorePutsBackOnlyWhatSwitchingTheMonitorOffChanged) {
    struct Case {
        const char* name;
        bool userDpms;
        bool monitorOff;
        bool enabledAfter;
        CARD16 levelAfter;
    };
    const Case cases[] = {
        {"user's DPMS off, monitor switched off", false, true, false, DPMSModeOn},
        {"user's DPMS off, monitor never switched", false, false, false, DPMSModeOn},
        {"user's DPMS on, monitor switched off", true, true, true, DPMSModeOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = DpmsServer{true, c.userDpms, DPMSModeOn, {600, 600, 600}};
        if (c.monitorOff)
            platform::SetMonitorPower(2);
        platform::RestoreMonitorPower();
        EXPECT_EQ(server.enabled, c.enabledAfter);
        EXPECT_EQ(server.level, c.levelAfter);
        EXPECT_EQ(server.timeouts, (Timeouts{600, 600, 600})) << "after the restore";

        server.enabled = true; // the user switches DPMS on later on
        platform::RestoreMonitorPower();
        EXPECT_TRUE(server.enabled) << "a second restore has nothing to put back";
    }
}

// The monitor goes off half a second after the first call, on the main loop, with the callers
// going on meanwhile; a later call joins it; a cancel drops it with its follow-ups.
TEST_F(MonitorPowerTest, MonitorOffLaterRunsOnTheMainLoopUnlessCancelled) {
    using Clock = std::chrono::steady_clock;
    for (bool cancelled : {false, true}) {
        server = DpmsServer{true, true, DPMSModeOn, {}};
        std::vector<std::string> followUps;
        const Clock::time_point start = Clock::now();
        platform::SwitchMonitorOffLater(500, [&] { followUps.push_back("first"); });
        platform::SwitchMonitorOffLater(100, [&] { followUps.push_back("second"); });
        EXPECT_EQ(server.level, DPMSModeOn);
        if (cancelled)
            platform::CancelMonitorOff();
        Clock::duration offAfter{};
        while (Clock::now() - start < std::chrono::milliseconds(900)) {
            g_main_context_iteration(nullptr, FALSE);
            if (server.level == DPMSModeOff && offAfter == Clock::duration{})
                offAfter = Clock::now() - start;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (cancelled) {
            EXPECT_EQ(server.level, DPMSModeOn);
            EXPECT_TRUE(followUps.empty());
        } else {
            EXPECT_EQ(server.level, DPMSModeOff);
            EXPECT_GE(offAfter, std::chrono::milliseconds(500));
            EXPECT_LT(offAfter, std::chrono::milliseconds(700));
            EXPECT_EQ(followUps, (std::vector<std::string>{"first", "second"}));
        }
        platform::SetMonitorPower(-1);
    }
}

} // namespace
