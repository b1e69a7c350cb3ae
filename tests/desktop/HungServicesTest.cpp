// The real program among desktop services that have hung: they take its calls and never answer.
// One run meets them all, with its clock six times as fast: the screen lockers (Lock and
// GetActive), a StatusNotifierWatcher that never answers the item's registration, the real dunst
// stopped just before the notice, a settings folder that cannot be written, and a second start
// while the program itself is stopped. Throughout, the window manager's ping (_NET_WM_PING, which
// GTK answers from its main loop) times the longest stall of the program's main loop.
#include "DesktopSupport.h"
#include "support/ScopedEnvironment.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Debian's interpreter, which has python3-dbus (another one may come first in PATH).
const char* const kDebianPython = "/usr/bin/python3";

// The program's time runs six times as fast (tests/preload/FastClock.cpp): its minute of work
// lasts ten seconds.
constexpr auto kFastMinute = 10s;

// Longest the main loop may stand still, in real time. A call that waited for its service would
// stand it still for its time limit: a second at the least (a sixth of it here).
constexpr auto kLongestStall = 150ms;

// How far the rest may start or end from its time on the clock, in real time: a tick's worth on
// a loaded machine.
constexpr auto kRestTolerance = 1500ms;

const char* const kSettings = "# written by the test\n"
                              "WorkLength=1\n"
                              "BreakLength=1\n"
                              "NotifyBeforeRest=1\n"
                              "LockWorkstation=1\n"
                              "LockKeyboardAndMouse=1\n"
                              "AllowUnlock=0\n"
                              "TurnOffMonitor=0\n"
                              "SmartTimeControl=0\n"
                              "MoreMinutesDialog=0\n";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

Window WindowNamed(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return window != None && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Pings the program's main window as a window manager does and times each answer; the longest
// wait is the longest stall of the program's main loop meanwhile.
class LoopTimer {
public:
    LoopTimer(Display* display, Window window) : display(display), window(window) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        ping = XInternAtom(display, "_NET_WM_PING", False);
    }

    // Pings and waits for the answer, at most `patience`; the time it took.
    Clock::duration PingOnce(Clock::duration patience = 10s) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = ++serial;
        event.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        while (Clock::now() - sent < patience) {
            while (XPending(display) > 0) {
                XEvent answer{};
                XNextEvent(display, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                    static_cast<Atom>(answer.xclient.data.l[0]) == ping &&
                    answer.xclient.data.l[1] == serial)
                    return Clock::now() - sent;
            }
            std::this_thread::sleep_for(2ms);
        }
        return patience;
    }

    // Pings every 20 ms until the condition holds, at most `patience`; whether it did.
    bool PingUntil(const std::function<bool()>& condition, Clock::duration patience) {
        const auto giveUp = Clock::now() + patience;
        while (!condition()) {
            if (Clock::now() > giveUp)
                return false;
            longest = std::max(longest, PingOnce());
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    Clock::duration longest{};

private:
    Display* display;
    Window window;
    Atom protocols = None;
    Atom ping = None;
    long serial = 0;
};

long Milliseconds(Clock::duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

TEST(HungServicesTest, NoHungServiceHoldsTheProgramUpOrMovesItsRest) {
    const std::string scratch = wxFileName::CreateTempFileName("pausewell-test").ToStdString();
    wxRemoveFile(scratch);
    wxFileName::Mkdir(scratch, 0700);
    const std::string folder = scratch + "/pausewell";
    mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/settings.ini", std::ios::binary) << kSettings;
    const std::string errors = scratch + "/stderr";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    ChildProcess dunst({"dunst", "-config", TestFile("dunstrc")});
    ChildProcess lockers({kDebianPython, TestFile("hung-service.py"), "org.freedesktop.ScreenSaver",
                          "org.gnome.ScreenSaver"});
    ASSERT_EQ(lockers.ReadLine(), "ready");
    ChildProcess watcher({kDebianPython, TestFile("refusing-watcher.py"), "hung"});
    ASSERT_EQ(watcher.ReadLine(), "ready");

    // The settings folder cannot be written once the program runs: not even by root, whom the
    // program runs as here without the power to pass over a folder's permissions.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors};
    if (geteuid() == 0)
        for (const char* part : {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"})
            command.emplace_back(part);
    command.emplace_back(PAUSEWELL_PROGRAM);
    std::unique_ptr<ChildProcess> program;
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", scratch);
        ScopedEnvironment noSystemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        ScopedEnvironment preload("LD_PRELOAD", PAUSEWELL_FAST_CLOCK);
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        ScopedEnvironment linkOrder("ASAN_OPTIONS",
                                    std::string(sanitizer != nullptr ? sanitizer : "") +
                                        ":verify_asan_link_order=0");
        program = std::make_unique<ChildProcess>(command);
    }

    Window main = None;
    ASSERT_TRUE(WaitFor([&] { return Viewable(display, main = WindowNamed(display, "Pausewell")); }))
        << "no main window";
    // The working period starts as the window shows.
    const auto periodStart = Clock::now();
    chmod(folder.c_str(), 0500);
    LoopTimer loop(display, main);

    // dunst stops a moment before the notice, 50 s of the program's time into the period.
    ASSERT_TRUE(loop.PingUntil([&] { return Clock::now() - periodStart > kFastMinute * 4 / 6; },
                               kFastMinute));
    kill(dunst.Pid(), SIGSTOP);

    ASSERT_TRUE(loop.PingUntil([&] { return WindowNamed(display, "Rest time") != None; },
                               kFastMinute * 2))
        << "no rest";
    const auto restStart = Clock::now();
    EXPECT_LT(std::chrono::abs(restStart - periodStart - kFastMinute), kRestTolerance)
        << "the rest started " << Milliseconds(restStart - periodStart) << " ms into the period";
    EXPECT_NE(WindowNamed(display, "error"), None) << "no box for the notice nobody took";

    ASSERT_TRUE(loop.PingUntil([&] { return WindowNamed(display, "Rest time") == None; },
                               kFastMinute * 2))
        << "the rest never ended";
    const auto restEnd = Clock::now();
    EXPECT_LT(std::chrono::abs(restEnd - restStart - kFastMinute), kRestTolerance)
        << "the rest lasted " << Milliseconds(restEnd - restStart) << " ms";
    // The lockers were asked whether they hold the session at the start, then to lock.
    bool lockAsked = false;
    for (int line = 0; line < 8 && !lockAsked; ++line)
        lockAsked = lockers.ReadLine() == "org.freedesktop.ScreenSaver.Lock";
    EXPECT_TRUE(lockAsked) << "the rest did not lock";
    EXPECT_LT(loop.longest, kLongestStall)
        << "the main loop stood still for " << Milliseconds(loop.longest) << " ms";

    // A second start while the program is stopped leaves one scheduler.
    kill(program->Pid(), SIGSTOP);
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", scratch);
        const auto started = Clock::now();
        ChildProcess second({PAUSEWELL_PROGRAM});
        int status = -1;
        while (waitpid(second.Pid(), &status, WNOHANG) == 0 && Clock::now() - started < 10s)
            std::this_thread::sleep_for(10ms);
        EXPECT_LT(Clock::now() - started, 2s) << "the second start took its time";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    kill(program->Pid(), SIGCONT);

    kill(program->Pid(), SIGTERM);
    int status = -1;
    const auto asked = Clock::now();
    while (waitpid(program->Pid(), &status, WNOHANG) == 0 && Clock::now() - asked < 30s)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(ReadFile(errors).find("pausewell: Could not save the settings: Permission denied\n"),
              std::string::npos)
        << ReadFile(errors);
    EXPECT_EQ(ReadFile(folder + "/settings.ini"), kSettings) << "the file stays as it was";

    kill(dunst.Pid(), SIGCONT);
    XCloseDisplay(display);
    chmod(folder.c_str(), 0700);
    wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
