// Starts the program and lives through its first working period and rest beside it, timing its
// main loop by the window manager's ping (_NET_WM_PING, which GTK answers from the loop), then
// ends it and prints one line:
//     longest-stall-ms rest-start-ms rest-end-ms box-ms second-exit-ms second-status
// The rest's start and end are given against the clock: how much later than the period's and the
// rest's lengths after the main window first showed (negative: earlier). box-ms is when a window
// titled "error" first showed, from the main window's. second-exit-ms is how long a second start,
// made at the moment given, took to end, and second-status its exit status ("running" when it
// still ran after 10 s, and was ended). "-" stands for what did not happen.
//
//     hung_service_bench WORK-S REST-S SECOND-START-S [STOP-PID STOP-S] -- program [arguments]
//
// With STOP-PID, that process is stopped (SIGSTOP) STOP-S into the period, and let go on at the
// end.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The X11 headers last: their macros clash with names in the others.
#include "support/ProgramOnX11.h"

namespace {

using namespace program_on_x11;
using namespace std::chrono_literals;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
} // windows may go while they are looked at

pid_t Start(char** argv, Display* display) {
    pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[0], argv);
        _exit(127);
    }
    return child;
}

Clock::duration Seconds(const char* text) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(atof(text)));
}

std::string ExitText(int status) {
    if (WIFEXITED(status))
        return std::to_string(WEXITSTATUS(status));
    return "signal" + std::to_string(WTERMSIG(status));
}

} // namespace

int main(int argc, char** argv) {
    int separator = 1;
    while (separator < argc && std::string(argv[separator]) != "--")
        ++separator;
    if ((separator != 4 && separator != 6) || separator + 1 >= argc) {
        std::fprintf(stderr,
                     "usage: %s WORK-S REST-S SECOND-START-S [STOP-PID STOP-S] -- program ...\n",
                     argv[0]);
        return 2;
    }
    const Clock::duration work = Seconds(argv[1]);
    const Clock::duration rest = Seconds(argv[2]);
    const Clock::duration secondAt = Seconds(argv[3]);
    const pid_t stopPid = separator == 6 ? atoi(argv[4]) : 0;
    const Clock::duration stopAt = separator == 6 ? Seconds(argv[5]) : Clock::duration{};
    char** program = argv + separator + 1;

    std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
    Display* display = connection.get();
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);

    const pid_t first = Start(program, display);
    Window main = None;
    const auto launched = Clock::now();
    while (!Viewable(display, main = WindowNamed(display, "Pausewell"))) {
        if (Clock::now() - launched > 30s) {
            std::fprintf(stderr, "no main window\n");
            kill(first, SIGTERM);
            return 1;
        }
        usleep(10000);
    }
    const auto periodStart = Clock::now();
    LoopTimer loop(display, main);

    std::optional<Clock::time_point> restStart, restEnd, box, secondEnd;
    pid_t second = 0;
    Clock::time_point secondStart;
    int secondStatus = 0;
    bool secondKilled = false;
    bool stopped = false;
    const auto giveUp = periodStart + work + rest + 30s;
    while (!restEnd && Clock::now() < giveUp) {
        // Each answer waits for however long the loop stands still.
        loop.longest = std::max(loop.longest, loop.PingOnce(60s));
        const auto now = Clock::now();
        const bool resting = WindowNamed(display, "Rest time") != None;
        if (resting && !restStart)
            restStart = now;
        if (!resting && restStart)
            restEnd = now;
        if (!box && WindowNamed(display, "error") != None)
            box = now;
        if (stopPid > 0 && !stopped && now - periodStart >= stopAt) {
            kill(stopPid, SIGSTOP);
            stopped = true;
        }
        if (second == 0 && now - periodStart >= secondAt) {
            second = Start(program, display);
            secondStart = now;
        }
        if (second > 0 && !secondEnd && !secondKilled) {
            if (waitpid(second, &secondStatus, WNOHANG) == second) {
                secondEnd = Clock::now();
            } else if (now - secondStart > 10s) {
                kill(second, SIGTERM);
                waitpid(second, nullptr, 0);
                secondKilled = true;
            }
        }
        usleep(20000);
    }
    if (stopped)
        kill(stopPid, SIGCONT);
    if (second > 0 && !secondEnd && !secondKilled) {
        kill(second, SIGTERM);
        waitpid(second, nullptr, 0);
        secondKilled = true;
    }
    kill(first, SIGTERM);
    waitpid(first, nullptr, 0);

    auto figure = [](const std::optional<long>& milliseconds) {
        return milliseconds ? std::to_string(*milliseconds) : std::string("-");
    };
    auto after = [&](const std::optional<Clock::time_point>& moment, Clock::time_point from,
                     Clock::duration expected) -> std::optional<long> {
        if (!moment)
            return std::nullopt;
        return Milliseconds(*moment - from - expected);
    };
    std::printf("%ld %s %s %s %s %s\n", Milliseconds(loop.longest),
                figure(after(restStart, periodStart, work)).c_str(),
                figure(after(restEnd, periodStart, work + rest)).c_str(),
                figure(after(box, periodStart, {})).c_str(),
                figure(after(secondEnd, secondStart, {})).c_str(),
                secondKilled ? "running"
                : second > 0 ? ExitText(secondStatus).c_str()
                             : "-");
    return restEnd ? 0 : 1;
}
