// The real program in the Wayland desktops that run headless here, drawing through their
// XWayland and learning the user's idle time from the compositor: smart time control and the
// rest with its monitor power, as a user meets them. Each desktop is started once for the
// group; the same checks run on each.
#include "ProgramInDesktop.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

struct DesktopCase {
    const char* name;
    std::unique_ptr<WaylandDesktop> (*start)();
    // Whether the compositor offers to switch the outputs and the tests can see it asked to.
    bool monitorPower;
};

void PrintTo(const DesktopCase& desktop, std::ostream* out) {
    *out << desktop.name;
}

double Seconds(Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

class WholeProgramTest : public ::testing::TestWithParam<DesktopCase> {
protected:
    static void TearDownTestSuite() {
        desktop.reset();
        failure.clear();
    }

    void SetUp() override {
        if (desktop == nullptr && failure.empty()) {
            try {
                desktop = GetParam().start();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }
        ASSERT_NE(desktop, nullptr) << GetParam().name << " did not start: " << failure;
    }

    PrivateBus bus;
    static std::unique_ptr<WaylandDesktop> desktop;
    static std::string failure;
};
std::unique_ptr<WaylandDesktop> WholeProgramTest::desktop;
std::string WholeProgramTest::failure;

// Calls the action at most once a second.
std::function<void()> OnceASecond(const std::function<void()>& action) {
    auto last = std::make_shared<Clock::time_point>();
    return [action, last] {
        if (Clock::now() - *last >= 1s) {
            *last = Clock::now();
            action();
        }
    };
}

// The outputs named in the requests ("NAME off"), when every one asked for that power; none
// otherwise.
Strings OutputsSwitched(const Strings& requests, const std::string& power) {
    Strings outputs;
    for (const std::string& request : requests) {
        const size_t space = request.rfind(' ');
        if (space == std::string::npos || request.substr(space + 1) != power)
            return {};
        outputs.push_back(request.substr(0, space));
    }
    return outputs;
}

// A user who leaves the desk for as long as a rest has that spell counted as the rest: the count
// stops, no rest window comes, and no box says that the idle time cannot be had. Back at work,
// the user gets a full period and then the rest, with the outputs switched off for it and on
// after it where the compositor offers that.
TEST_P(WholeProgramTest, AnIdleSpellCountsAsTheRestAndAUserAtWorkGetsTheRestOnTime) {
    const bool monitorPower = GetParam().monitorPower;
    // In the program's fast time: a period of 20 s, a rest and the idle spell that counts as
    // one of 10 s.
    const std::string settings = std::string("WorkLength=2\n"
                                             "BreakLength=1\n"
                                             "SmartTimeControl=1\n"
                                             "OSD=1\n"
                                             "LockKeyboardAndMouse=0\n"
                                             "MoreMinutesDialog=0\n"
                                             "NotifyBeforeRest=0\n"
                                             "LockWorkstation=0\n") +
                                 "TurnOffMonitor=" + (monitorPower ? "1" : "0") + "\n";
    XWaylandClient x(desktop->XDisplay());
    if (monitorPower)
        desktop->PowerAskedFor();
    const std::string desktopBus = desktop->SessionBus();
    ProgramInDesktop program(*desktop, desktopBus.empty() ? bus.address : desktopBus, settings);
    XWindow timer = kNoWindow;
    ASSERT_TRUE(WaitUntil(
        [&] {
            timer = x.WindowNamed("Tavi OSD");
            return x.WindowNamed("Pausewell") != kNoWindow && timer != kNoWindow;
        },
        30s))
        << "windows: " << x.Titles() << "\nthe program's output: " << program.Output();
    bool boxSeen = false;
    bool restSeen = false;
    const auto lookForRestAndBoxes = [&] {
        boxSeen = boxSeen || x.WindowNamed("Please note...") != kNoWindow;
        restSeen = restSeen || x.WindowNamed("Rest time") != kNoWindow;
    };

    // Away: the on-screen timer counts, then stands still from the moment the idle spell is as
    // long as a rest; at the period's end no rest comes. The compositor tells of a pause when it
    // has lasted ten seconds of real time, which the program takes for ten of its own: the count
    // stops some eighteen seconds into the spell.
    const auto away = Clock::now();
    std::string picture;
    int changes = 0;
    auto stillSince = Clock::now();
    WaitUntil([&] { return Clock::now() - away >= 34s; }, 44s,
              [&] {
                  lookForRestAndBoxes();
                  const std::string now = x.Pixels(timer);
                  if (now != picture) {
                      picture = now;
                      ++changes;
                      stillSince = Clock::now();
                  }
              });
    EXPECT_FALSE(boxSeen) << "windows: " << x.Titles();
    EXPECT_FALSE(restSeen) << "a rest for a user who was away";
    EXPECT_GE(changes, 3) << "the on-screen timer did not count at first";
    EXPECT_GE(Seconds(Clock::now() - stillSince), 10.0)
        << "the count went on while the user was away";

    // Back at work: a full period, counted from the first input, ends in the rest.
    const auto back = Clock::now();
    const auto giveInput = OnceASecond([&] { desktop->GiveInput(); });
    ASSERT_TRUE(WaitUntil([&] { return x.WindowNamed("Rest time") != kNoWindow; }, 60s,
                          [&] {
                              giveInput();
                              boxSeen = boxSeen || x.WindowNamed("Please note...") != kNoWindow;
                          }))
        << "no rest for a user at work; windows: " << x.Titles();
    const double workedFor = Seconds(Clock::now() - back);
    EXPECT_GE(workedFor, 15.0) << "the rest came before a full period";
    RecordProperty("seconds_of_work_until_the_rest", std::to_string(workedFor));

    Strings powerAsked;
    const auto lookForPower = [&] {
        for (const std::string& asked : desktop->PowerAskedFor())
            powerAsked.push_back(asked);
    };
    if (monitorPower) {
        EXPECT_TRUE(WaitUntil([&] { return !OutputsSwitched(powerAsked, "off").empty(); }, 10s,
                              lookForPower))
            << "asked at the rest's start: " << testing::PrintToString(powerAsked);
    }
    EXPECT_TRUE(WaitUntil([&] { return x.WindowNamed("Rest time") == kNoWindow; }, 30s))
        << "the rest did not end";
    if (monitorPower) {
        const Strings off = OutputsSwitched(powerAsked, "off");
        powerAsked.clear();
        EXPECT_TRUE(
            WaitUntil([&] { return OutputsSwitched(powerAsked, "on") == off; }, 10s, lookForPower))
            << "switched off: " << testing::PrintToString(off)
            << ", asked at the rest's end: " << testing::PrintToString(powerAsked);
    }
    lookForRestAndBoxes();
    EXPECT_FALSE(boxSeen) << "windows: " << x.Titles();

    const std::optional<int> status = program.Terminate();
    ASSERT_TRUE(status.has_value()) << "still running after the request to end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n"
                                                                 << program.Output();
}

std::string NameOf(const testing::TestParamInfo<DesktopCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sway, WholeProgramTest,
                         testing::Values(DesktopCase{"sway", StartSway, true}), NameOf);
INSTANTIATE_TEST_SUITE_P(KWin, WholeProgramTest,
                         testing::Values(DesktopCase{"kwin", StartKWin, false}), NameOf);
INSTANTIATE_TEST_SUITE_P(Mutter, WholeProgramTest,
                         testing::Values(DesktopCase{"mutter", StartMutter, true}), NameOf);

} // namespace
