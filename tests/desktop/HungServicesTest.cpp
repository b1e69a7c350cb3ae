// The real program among desktop services that have hung: they take its calls and never answer.
// Two runs, each of one working period and its rest with the program's clock six times as fast.
// The first meets the screen lockers (Lock and GetActive), a StatusNotifierWatcher that never
// answers the item's registration, the real dunst stopped just before the notice, a settings
// folder that cannot be written, and a second start while the program itself is stopped. The
// second, in a Wayland session, meets a notification service that the bus starts for the notice
// and that never takes its name, and GNOME's display configuration hung once the rest switches
// the monitor off. Throughout, the window manager's ping (_NET_WM_PING, which GTK answers from
// its main loop) times the longest stall of the program's main loop.
#include "DesktopSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchConfigFolder.h"
#include "support/SettingsFiles.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// The X11 headers last: their macros clash with names in the others.
#include "support/ProgramOnX11.h"

namespace {

using namespace program_on_x11;
using namespace std::chrono_literals;

// Debian's interpreter, which has python3-dbus (another one may come first in PATH).
const char* const kDebianPython = "/usr/bin/python3";

// The program's time runs six times as fast (tests/preload/FastClock.cpp): its minute of work
// lasts ten seconds.
constexpr auto kFastMinute = 10s;

// Longest the main loop may stand still, in real time. A call that waited for its service would
// stand it still for its time limit: a second at the least (a sixth of it here).
constexpr auto kLongestStall = 100ms;

// How far the rest may start or end from its time on the clock, in real time: a tick's worth on
// a loaded machine.
constexpr auto kRestTolerance = 1500ms;

using Environment = std::vector<std::pair<const char*, std::string>>;

class HungServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch + "/pausewell";
        mkdir(folder.c_str(), 0700);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override {
        program.reset();
        // A notification service that the bus started outlives the bus.
        const std::string activated = ReadFileBytes(scratch + "/activated");
        if (!activated.empty())
            kill(std::stoi(activated), SIGTERM);
        if (display != nullptr)
            XCloseDisplay(display);
        chmod(folder.c_str(), 0700);
    }

    // Starts the program with the settings and the environment given, its clock fast, and its
    // standard error into a file; the first working period starts as its window shows.
    void StartProgram(const char* settings, std::vector<std::string> before = {},
                      const Environment& environment = {}) {
        std::ofstream(folder + "/settings.ini", std::ios::binary) << settings;
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", Errors()};
        command.insert(command.end(), before.begin(), before.end());
        command.emplace_back(PAUSEWELL_PROGRAM);
        {
            std::vector<std::unique_ptr<ScopedEnvironment>> scoped;
            scoped.push_back(std::make_unique<ScopedEnvironment>("DBUS_SYSTEM_BUS_ADDRESS",
                                                                 "unix:path=/nonexistent/bus"));
            scoped.push_back(
                std::make_unique<ScopedEnvironment>("LD_PRELOAD", PAUSEWELL_FAST_CLOCK));
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            scoped.push_back(std::make_unique<ScopedEnvironment>(
                "ASAN_OPTIONS",
                std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0"));
            for (const auto& [name, value] : environment)
                scoped.push_back(std::make_unique<ScopedEnvironment>(name, value));
            program = std::make_unique<ChildProcess>(command);
        }
        Window main = None;
        ASSERT_TRUE(WaitFor([&] {
            return Viewable(display, main = WindowNamed(display, "Pausewell"));
        })) << "no main window";
        periodStart = Clock::now();
        loop = std::make_unique<LoopTimer>(display, main);
    }

    // Pings the program through its working period and its rest; `beforeNotice` runs a moment
    // before the notice, 50 s of the program's time into the period, and `atRest` as the rest
    // window has come. The rest is to start and end on time, and the main loop never to stand
    // still for long.
    void LiveThroughPeriodAndRest(
        const std::function<void()>& beforeNotice, const std::function<void()>& atRest = [] {}) {
        ASSERT_TRUE(loop->PingUntil(
            [&] { return Clock::now() - periodStart > kFastMinute * 5 / 6; }, kFastMinute));
        beforeNotice();

        ASSERT_TRUE(loop->PingUntil([&] { return WindowNamed(display, "Rest time") != None; },
                                    kFastMinute * 2))
            << "no rest";
        const auto restStart = Clock::now();
        EXPECT_LT(std::chrono::abs(restStart - periodStart - kFastMinute), kRestTolerance)
            << "the rest started " << Milliseconds(restStart - periodStart)
            << " ms into the period";
        EXPECT_NE(WindowNamed(display, "error"), None) << "no box for the notice nobody took";
        atRest();

        ASSERT_TRUE(loop->PingUntil([&] { return WindowNamed(display, "Rest time") == None; },
                                    kFastMinute * 2))
            << "the rest never ended";
        const auto restEnd = Clock::now();
        EXPECT_LT(std::chrono::abs(restEnd - restStart - kFastMinute), kRestTolerance)
            << "the rest lasted " << Milliseconds(restEnd - restStart) << " ms";
        RecordProperty("longest_stall_ms", static_cast<int>(Milliseconds(loop->longest)));
        EXPECT_LT(loop->longest, kLongestStall)
            << "the main loop stood still for " << Milliseconds(loop->longest) << " ms";
    }

    // Asks the program to end as the desktop does at logout; its exit status.
    int Terminate() {
        kill(program->Pid(), SIGTERM);
        int status = -1;
        const auto asked = Clock::now();
        while (waitpid(program->Pid(), &status, WNOHANG) == 0 && Clock::now() - asked < 30s)
            std::this_thread::sleep_for(20ms);
        return status;
    }

    std::string Errors() const { return scratch + "/stderr"; }

    // The settings folder of the program and its second start, and the test's other files.
    ScratchConfigFolder config;
    const std::string scratch = config.path.ToStdString();
    std::string folder;
    Display* display = nullptr;
    std::unique_ptr<ChildProcess> program;
    Clock::time_point periodStart;
    std::unique_ptr<LoopTimer> loop;
};

// Ends the stand-in service and tells whether it took the call named.
bool Took(ChildProcess& service, const std::string& call) {
    kill(service.Pid(), SIGTERM);
    for (std::string line = service.ReadLine(); !line.empty(); line = service.ReadLine())
        if (line == call)
            return true;
    return false;
}

TEST_F(HungServicesTest, LockersWatcherAndAStoppedNotificationServiceHoldNothingUp) {
    const char* const settings = "# written by the test\n"
                                 "WorkLength=1\n"
                                 "BreakLength=1\n"
                                 "NotifyBeforeRest=1\n"
                                 "LockWorkstation=1\n"
                                 "LockKeyboardAndMouse=1\n"
                                 "AllowUnlock=0\n"
                                 "TurnOffMonitor=0\n"
                                 "SmartTimeControl=0\n"
                                 "MoreMinutesDialog=0\n";
    ChildProcess dunst({"dunst", "-config", TestFile("dunstrc")});
    // A stopped process takes no SIGTERM: dunst goes on before it is ended, whatever happens.
    struct Resumed {
        pid_t pid;
        ~Resumed() { kill(pid, SIGCONT); }
    } resumedDunst{dunst.Pid()};
    ChildProcess lockers({kDebianPython, TestFile("hung-service.py"), "org.freedesktop.ScreenSaver",
                          "org.gnome.ScreenSaver"});
    ASSERT_EQ(lockers.ReadLine(), "ready");
    ChildProcess watcher({kDebianPython, TestFile("refusing-watcher.py"), "hung"});
    ASSERT_EQ(watcher.ReadLine(), "ready");

    // The settings folder cannot be written once the program runs: not even by root, whom the
    // program runs as here without the power to pass over a folder's permissions.
    std::vector<std::string> unprivileged;
    if (geteuid() == 0)
        unprivileged = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    ASSERT_NO_FATAL_FAILURE(StartProgram(settings, unprivileged));
    chmod(folder.c_str(), 0500);

    // The lock lifts the input block for the locker's password box; a locker that never answers
    // leaves it lifted only until the rest's next tick renews it, a sixth of a second here (a
    // lock that waited for the first locker would leave it lifted for five sixths).
    auto inputBlockedSoon = [&] {
        const auto restStart = Clock::now();
        EXPECT_TRUE(loop->PingUntil([&] { return KeyboardGrabbedElsewhere(display); }, 5s));
        EXPECT_LT(Clock::now() - restStart, 500ms)
            << "input blocked " << Milliseconds(Clock::now() - restStart) << " ms into the rest";
    };
    ASSERT_NO_FATAL_FAILURE(
        LiveThroughPeriodAndRest([&] { kill(dunst.Pid(), SIGSTOP); }, inputBlockedSoon));
    // The lockers were asked whether they hold the session at the start, then to lock.
    EXPECT_TRUE(Took(lockers, "org.freedesktop.ScreenSaver.Lock")) << "the rest did not lock";

    // A second start while the program is stopped leaves one scheduler.
    kill(program->Pid(), SIGSTOP);
    {
        const auto started = Clock::now();
        ChildProcess second({PAUSEWELL_PROGRAM});
        int status = -1;
        while (waitpid(second.Pid(), &status, WNOHANG) == 0 && Clock::now() - started < 10s)
            std::this_thread::sleep_for(10ms);
        const auto took = Clock::now() - started;
        EXPECT_LT(took, 2s) << "the second start took " << Milliseconds(took) << " ms";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    kill(program->Pid(), SIGCONT);

    const int status = Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(
        ReadFileBytes(Errors()).find("pausewell: Could not save the settings: Permission denied\n"),
        std::string::npos)
        << ReadFileBytes(Errors());
    EXPECT_EQ(ReadFileBytes(folder + "/settings.ini"), settings) << "the file stays as it was";
}

TEST_F(HungServicesTest, InAWaylandSessionNeitherTheNoticeNorTheDisplayConfigurationHoldsUp) {
    // A bus of the test's own, which starts the notification service for the notice: a program
    // that never takes the name, so that the bus holds the notice for it.
    const std::string services = scratch + "/services";
    mkdir(services.c_str(), 0700);
    const std::string activated = scratch + "/activated";
    std::ofstream(services + "/org.freedesktop.Notifications.service")
        << "[D-BUS Service]\nName=org.freedesktop.Notifications\n"
        << "Exec=/bin/sh -c 'echo $$ >" << activated
        << "; exec sleep 120 </dev/null >/dev/null 2>&1'\n";
    const std::string configuration = scratch + "/bus.conf";
    {
        std::string conf = ReadFileBytes(PAUSEWELL_SESSION_BUS_CONFIG);
        conf.insert(conf.rfind("</busconfig>"), "  <servicedir>" + services + "</servicedir>\n");
        std::ofstream(configuration) << conf;
    }
    ChildProcess daemon(
        {"dbus-daemon", "--config-file=" + configuration, "--nofork", "--print-address=1"});
    const std::string address = daemon.ReadLine();
    ASSERT_FALSE(address.empty()) << "the bus daemon gave no address";
    ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", address);
    // The display configuration tells that the monitor can be switched, then hangs.
    ChildProcess displayConfig({kDebianPython, TestFile("hung-service.py"), "--reads-answered",
                                "org.gnome.Mutter.DisplayConfig"});
    ASSERT_EQ(displayConfig.ReadLine(), "ready");

    const char* const settings = "# written by the test\n"
                                 "WorkLength=1\n"
                                 "BreakLength=1\n"
                                 "NotifyBeforeRest=1\n"
                                 "TurnOffMonitor=1\n"
                                 "LockWorkstation=0\n"
                                 "SmartTimeControl=0\n"
                                 "MoreMinutesDialog=0\n";
    ASSERT_NO_FATAL_FAILURE(StartProgram(settings, {}, {{"XDG_SESSION_TYPE", "wayland"}}));
    ASSERT_NO_FATAL_FAILURE(LiveThroughPeriodAndRest([] {}));
    EXPECT_TRUE(FileExists(activated)) << "the bus was not asked to start a notification service";
    EXPECT_TRUE(Took(displayConfig, "org.freedesktop.DBus.Properties.Set"))
        << "the rest did not switch the monitor off";

    const int status = Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
