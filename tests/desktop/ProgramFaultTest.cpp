// The real program under faults and requests from outside: a termination request in the middle
// of a rest and while it waits in the tray, its X server going away, and a second start.
#include "DesktopSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/SettingNames.h"
#include "support/SettingsFiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <wx/filename.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include "support/LoopProbe.h"
#include "support/ProgramOnX11.h"
#include "support/XWindowPixels.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

// How much faster than the real one the clock preloaded into the program runs.
constexpr int kFastClockSpeed = 6;

// A one-minute working period that ends in a rest with keyboard and mouse blocked, and nothing
// else that could get in its way (smart time control would see the idle virtual desktop).
const char* const kShortScheduleSettings = "# written by the test\n"
                                           "WorkLength=1\n"
                                           "BreakLength=1\n"
                                           "LockKeyboardAndMouse=1\n"
                                           "AllowUnlock=1\n"
                                           "SmartTimeControl=0\n"
                                           "TurnOffMonitor=0\n"
                                           "MoreMinutesDialog=0\n"
                                           "NotifyBeforeRest=0\n"
                                           "LockWorkstation=0\n";

// An hour's period that starts in the tray: nothing wakes the program for minutes.
const char* const kHourInTheTraySettings = "# written by the test\n"
                                           "WorkLength=60\n"
                                           "SmartTimeControl=0\n"
                                           "MinimizeOnRun=1\n";

// Whether every setting is in the text as a whole line.
bool HasEveryName(const std::string& text) {
    for (const char* name : kSettingNames)
        if (text.find("\n" + std::string(name) + "=") == std::string::npos &&
            text.rfind(std::string(name) + "=", 0) != 0)
            return false;
    return true;
}

// The exit status once the process has ended, waiting at most `patience` (a guard against a
// hang, not a measure); none if it is still running.
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds patience) {
    auto deadline = Clock::now() + patience;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// Whether the process ends within half a minute (a guard against a hang), with status 0.
::testing::AssertionResult EndsWithStatusZero(pid_t pid) {
    std::optional<int> status = WaitForExit(pid, std::chrono::seconds(30));
    if (!status)
        return ::testing::AssertionFailure() << "still running";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return ::testing::AssertionFailure() << "status " << *status;
    return ::testing::AssertionSuccess();
}

// The processor time of a process's main thread, in nanoseconds; none once it has ended.
std::optional<unsigned long long> MainThreadTime(pid_t pid) {
    std::ifstream stats("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                        "/schedstat");
    unsigned long long nanoseconds = 0;
    if (!(stats >> nanoseconds))
        return std::nullopt;
    return nanoseconds;
}

using program_on_x11::KeyboardGrabbedElsewhere;
using program_on_x11::WindowNamed;

bool HasWindowNamed(Display* display, const std::string& title) {
    return WindowNamed(display, title) != None;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds patience) {
    auto deadline = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Waits until the process's main thread has run for less than 10 ms in two seconds: it is
// started and waits for its timers. A wakeup of a few microseconds is allowed: some machines set
// their clock every second or so, which wakes whatever watches the clock for a resume.
::testing::AssertionResult WaitUntilQuiet(pid_t pid) {
    constexpr unsigned long long kMostBusyNs = 10'000'000;
    std::optional<unsigned long long> atStart = MainThreadTime(pid);
    std::optional<unsigned long long> now = atStart;
    auto since = Clock::now();
    unsigned long long lastBusyNs = 0;
    const bool settled = WaitUntil(
        [&] {
            now = MainThreadTime(pid);
            if (!now || !atStart)
                return true;
            if (*now - *atStart >= kMostBusyNs) {
                lastBusyNs = *now - *atStart;
                atStart = now;
                since = Clock::now();
            }
            return Clock::now() - since >= std::chrono::seconds(2);
        },
        std::chrono::seconds(60));
    if (!now || !atStart)
        return ::testing::AssertionFailure() << "the program ended";
    if (!settled)
        return ::testing::AssertionFailure()
               << "its main thread still ran " << lastBusyNs / 1000 << " µs in a spell of "
               << "two seconds or less";
    return ::testing::AssertionSuccess();
}

class ProgramFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = wxFileName::CreateTempFileName("pausewell-test").ToStdString();
        wxRemoveFile(scratch);
        wxFileName::Mkdir(scratch, 0700);
        folder = scratch + "/pausewell";
        mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/settings.ini", std::ios::binary) << kShortScheduleSettings;
    }

    void TearDown() override { wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE); }

    std::unique_ptr<ChildProcess> StartProgram() {
        ScopedEnvironment config("XDG_CONFIG_HOME", scratch);
        return std::make_unique<ChildProcess>(std::vector<std::string>{PAUSEWELL_PROGRAM});
    }

    // The program with its monotonic clock running six times as fast: its minute of work
    // passes in ten seconds.
    std::unique_ptr<ChildProcess> StartProgramWithFastClock() {
        ScopedEnvironment preload("LD_PRELOAD", PAUSEWELL_FAST_CLOCK);
        // In a sanitizer build the preloaded library comes before the sanitizer's runtime.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        ScopedEnvironment linkOrder("ASAN_OPTIONS",
                                    std::string(sanitizer != nullptr ? sanitizer : "") +
                                        ":verify_asan_link_order=0");
        return StartProgram();
    }

    std::string SettingsFile() const { return folder + "/settings.ini"; }

    std::string scratch;
    std::string folder;
};

TEST_F(ProgramFaultTest, TerminatedDuringARestItReleasesInputAndSavesTheSettings) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto program = StartProgramWithFastClock();
    // The rest starts a minute of the program's time after its start: the keyboard grab shows
    // it.
    ASSERT_TRUE(
        WaitUntil([&] { return HasWindowNamed(display, "Pausewell"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(
        WaitUntil([&] { return KeyboardGrabbedElsewhere(display); }, std::chrono::seconds(90)))
        << "no rest with blocked input";
    ASSERT_TRUE(HasWindowNamed(display, "Rest time"));

    kill(program->Pid(), SIGTERM);
    ASSERT_TRUE(EndsWithStatusZero(program->Pid())) << "after the request to end";

    EXPECT_FALSE(KeyboardGrabbedElsewhere(display));
    XCloseDisplay(display);
    std::string saved = ReadFileBytes(SettingsFile());
    EXPECT_TRUE(HasEveryName(saved)) << saved;
    EXPECT_EQ(saved.rfind("# written by the test\nWorkLength=1\n", 0), 0u) << saved;
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});
}

TEST_F(ProgramFaultTest, TerminatedWhileItRestsInTheTrayItEndsAndSavesTheSettings) {
    std::ofstream(SettingsFile(), std::ios::binary) << kHourInTheTraySettings;
    auto trayHost = StartTrayHost();
    auto program = StartProgram();
    ASSERT_TRUE(WaitUntilQuiet(program->Pid())) << "the program never settled";

    kill(program->Pid(), SIGTERM);
    ASSERT_TRUE(EndsWithStatusZero(program->Pid())) << "after the request to end";
    std::string saved = ReadFileBytes(SettingsFile());
    EXPECT_TRUE(HasEveryName(saved)) << saved;
    EXPECT_EQ(saved.rfind("# written by the test\nWorkLength=60\n", 0), 0u) << saved;
}

// With no notification service in the session (plain window managers, sway), the notice ten
// seconds before the rest is refused and the program says so in a box; nobody answers it, as
// at a desk the user has left, and the rest still comes on time.
TEST_F(ProgramFaultTest, WithoutANotificationServiceTheRestComesOnTimeUnderTheErrorBox) {
    std::ofstream(SettingsFile(), std::ios::binary) << "WorkLength=1\n"
                                                       "BreakLength=1\n"
                                                       "NotifyBeforeRest=1\n"
                                                       "SmartTimeControl=0\n"
                                                       "TurnOffMonitor=0\n"
                                                       "LockKeyboardAndMouse=0\n"
                                                       "MoreMinutesDialog=0\n"
                                                       "LockWorkstation=0\n";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto program = StartProgramWithFastClock();
    ASSERT_TRUE(
        WaitUntil([&] { return HasWindowNamed(display, "error"); }, std::chrono::seconds(90)))
        << "no box about the refused notice";
    const auto boxOpened = Clock::now();
    // Ten seconds of the program's time pass in under two.
    EXPECT_TRUE(
        WaitUntil([&] { return HasWindowNamed(display, "Rest time"); }, std::chrono::seconds(30)))
        << "no rest while the box was open";
    EXPECT_LT(Clock::now() - boxOpened, std::chrono::seconds(15));
    EXPECT_TRUE(HasWindowNamed(display, "error")) << "the box stays until it is answered";
    XCloseDisplay(display);

    kill(program->Pid(), SIGTERM);
    ASSERT_TRUE(EndsWithStatusZero(program->Pid())) << "after the request to end";
}

// What a user of the program meets over a run: the longest the main loop stood still, and when
// the first rest began and ended after the main window came, in seconds of the program's fast
// clock.
struct RunOnTheClock {
    std::chrono::milliseconds longestStall{0};
    double restStart = 0;
    double restEnd = 0;
};

// Pings the program's main window from its first moment on, as often as the answers come, until
// the first rest has ended; `during` runs between the pings with the real seconds since the
// window came.
RunOnTheClock FollowTheFirstRest(const std::function<void(double)>& during = {}) {
    LoopProbe probe;
    Window window = None;
    WaitUntil([&] { return (window = WindowNamed(probe.display, "Pausewell")) != None; },
              std::chrono::seconds(30));
    RunOnTheClock run;
    if (window == None)
        return run;
    const auto came = Clock::now();
    const auto programSeconds = [&] {
        return std::chrono::duration<double>(Clock::now() - came).count() * kFastClockSpeed;
    };
    while (programSeconds() < 180 && run.restEnd == 0) {
        run.longestStall = std::max(run.longestStall, probe.Ping(window));
        const bool resting = HasWindowNamed(probe.display, "Rest time");
        if (resting && run.restStart == 0)
            run.restStart = programSeconds();
        if (!resting && run.restStart != 0)
            run.restEnd = programSeconds();
        if (during)
            during(programSeconds() / kFastClockSpeed);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return run;
}

// In a Wayland session whose GNOME idle monitor takes the program's calls and never answers, the
// program goes on without a pause and takes the screen saver's idle time once the monitor's time
// is up. And whatever holds it up, here the whole process stopped for half a minute of its time
// as on a machine too busy to run it, its period ends at its time on the clock, and so does the
// rest, a minute each.
TEST_F(ProgramFaultTest, NeitherAHungIdleMonitorNorAHoldStretchesItsSchedule) {
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc)
        << "WorkLength=1\nBreakLength=1\nSmartTimeControl=1\nTurnOffMonitor=0\n"
           "MoreMinutesDialog=0\nNotifyBeforeRest=0\nLockWorkstation=0\n";
    ChildProcess services({"/usr/bin/python3", TestFile("../linux/fake_compositor.py"),
                           std::getenv("DBUS_SESSION_BUS_ADDRESS"), "idle-monitor-hung",
                           "screensaver"});
    ASSERT_EQ(services.ReadLine(), "ready");
    std::unique_ptr<ChildProcess> program;
    {
        // No compositor answers there: only the services on the bus.
        ScopedEnvironment session("XDG_SESSION_TYPE", "wayland");
        ScopedEnvironment compositor("WAYLAND_DISPLAY", "pausewell-none");
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch);
        program = StartProgramWithFastClock();
    }
    bool stopped = false, continued = false;
    const RunOnTheClock run = FollowTheFirstRest([&](double realSeconds) {
        if (!stopped && realSeconds >= 2) {
            stopped = kill(program->Pid(), SIGSTOP) == 0;
            std::this_thread::sleep_for(std::chrono::seconds(30) / kFastClockSpeed);
            continued = kill(program->Pid(), SIGCONT) == 0;
        }
    });
    ASSERT_TRUE(stopped && continued);
    EXPECT_LE(run.longestStall.count(), 100) << "ms the main loop stood still";
    EXPECT_NEAR(run.restStart, 60, 2) << "the rest's start, in seconds of the program's time";
    EXPECT_NEAR(run.restEnd, 120, 2) << "the rest's end";
    EXPECT_FALSE(HasWindowNamed(XDisplay(), "Please note...")) << "smart time control failed";
    RecordProperty("longest_stall_ms", std::to_string(run.longestStall.count()));
    kill(program->Pid(), SIGTERM);
    ASSERT_TRUE(EndsWithStatusZero(program->Pid())) << "after the request to end";
}

// As at the end of a session, where the X server may go before anything asks the program to end:
// what the controls show is saved as at a quit, also when the thread that holds the input block
// finds its own connection broken before the GUI thread does.
TEST_F(ProgramFaultTest, WhenItsXServerGoesItSavesTheSettingsAndEndsWithoutACore) {
    struct Case {
        const char* name;
        std::string settings;
        bool inARest;
    };
    const Case cases[] = {
        {"waiting", "# written by the test\nWorkLength=60\nOSD=1\n", false},
        {"in a rest with input blocked", kShortScheduleSettings, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << c.settings;
        ChildProcess server(
            {"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        const std::string number = server.ReadLine();
        ASSERT_FALSE(number.empty()) << "the second X server did not start";
        const std::string name = ":" + number;

        std::unique_ptr<ChildProcess> program;
        {
            ScopedEnvironment display("DISPLAY", name);
            // The toolkit ends the process at once when its display goes; what it had allocated
            // is left to the system then, so leak reports of a sanitizer build say nothing here.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            ScopedEnvironment noLeakCheck("ASAN_OPTIONS",
                                          std::string(sanitizer != nullptr ? sanitizer : "") +
                                              ":detect_leaks=0");
            program = c.inARest ? StartProgramWithFastClock() : StartProgram();
        }
        Display* display = XOpenDisplay(name.c_str());
        ASSERT_NE(display, nullptr);
        bool ready = false;
        if (c.inARest) {
            ready = WaitUntil([&] { return KeyboardGrabbedElsewhere(display); },
                              std::chrono::seconds(90));
        } else {
            // The settings are loaded after the window shows; the on-screen timer comes with
            // them, and it is painted anew only once the program's main loop runs, after the
            // loading.
            Window timer = None;
            std::string firstPicture;
            ready = WaitUntil(
                [&] {
                    if (timer == None)
                        timer = WindowNamed(display, "Tavi OSD");
                    const std::string picture = timer != None ? WindowPixels(display, timer) : "";
                    if (firstPicture.empty())
                        firstPicture = picture;
                    return !picture.empty() && picture != firstPicture;
                },
                std::chrono::seconds(30));
        }
        XCloseDisplay(display);
        ASSERT_TRUE(ready) << (c.inARest ? "no rest with blocked input"
                                         : "the on-screen timer never showed the time");

        kill(server.Pid(), SIGKILL);
        std::optional<int> status = WaitForExit(program->Pid(), std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "still running without its X server";
        EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;

        const std::string saved = ReadFileBytes(SettingsFile());
        EXPECT_TRUE(HasEveryName(saved)) << saved;
        // The user's own lines come first, as they were.
        const std::string ownLines =
            c.settings.substr(0, c.settings.find('\n', c.settings.find('\n') + 1) + 1);
        EXPECT_EQ(saved.rfind(ownLines, 0), 0u) << saved;
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});
    }
}

// The program's main window as the window manager lists it, on the test's own connection; None
// while it lists none.
Window MainWindowOf(pid_t pid) {
    const Window root = DefaultRootWindow(XDisplay());
    for (long index = 0;; ++index) {
        const Window window = PropertyItem(root, "_NET_CLIENT_LIST", XA_WINDOW, index);
        if (window == None)
            return None;
        char* name = nullptr;
        bool main = false;
        if (XFetchName(XDisplay(), window, &name) && name != nullptr) {
            main = std::string(name) == "Pausewell";
            XFree(name);
        }
        if (main && PropertyItem(window, "_NET_WM_PID", XA_CARDINAL) == static_cast<unsigned>(pid))
            return window;
    }
}

// Under GNOME's window manager, which keeps no notification area, as at a login where the
// program starts before the panel: each later start ends at once, and the running program's
// window comes to the front, from the minimized state and from the notification area that came.
TEST_F(ProgramFaultTest, ASecondStartBringsTheRunningProgramsWindowForwardAndEnds) {
    std::ofstream(SettingsFile(), std::ios::binary) << kHourInTheTraySettings;
    auto windowManager = StartMutter();
    auto program = StartProgram();
    Window window = None;
    ASSERT_TRUE(WaitUntil([&] { return (window = MainWindowOf(program->Pid())) != None; },
                          std::chrono::seconds(30)));
    ASSERT_TRUE(WaitFor([&] { return WmState(window) == IconicState; }));

    const auto startAgain = [&](const char* from) {
        SCOPED_TRACE(from);
        auto second = StartProgram();
        ASSERT_TRUE(EndsWithStatusZero(second->Pid())) << "the second start";
        const auto inFront = [&] {
            return WmState(window) == NormalState && ActiveWindow() == window;
        };
        EXPECT_TRUE(WaitFor(inFront))
            << "state " << WmState(window) << ", active window " << ActiveWindow();
    };
    startAgain("minimized");

    RequestClose(window);
    ASSERT_TRUE(WaitFor([&] { return WmState(window) == IconicState; }));
    auto trayHost = StartTrayHost();
    ASSERT_TRUE(WaitFor([&] { return WmState(window) == WithdrawnState; }))
        << "not moved into the notification area";
    startAgain("in the notification area");

    kill(program->Pid(), SIGTERM);
    ASSERT_TRUE(EndsWithStatusZero(program->Pid())) << "after the request to end";
}

} // namespace
