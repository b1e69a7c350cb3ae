// Starts a program and, from the moment its main window (of the title given) is there, pings that
// window (_NET_WM_PING, answered from the program's main loop) as often as the answers come, for
// the seconds given. Prints the longest time the main loop took to answer, in milliseconds, and
// the seconds from the main window's coming to the first coming and going of a window of the
// second title given (-1 where it did not):
//     loop_stall SECONDS MAIN_TITLE OTHER_TITLE program [arguments...]
//         ->   "<longest ms> <came s> <went s>"
// Windows are looked for among the root window's children: run it without a window manager.
#include "support/LoopProbe.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool HasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    bool same = false;
    if (XFetchName(display, window, &name) && name != nullptr) {
        same = std::strcmp(name, title) == 0;
        XFree(name);
    }
    return same;
}

Window WindowNamed(Display* display, const char* title) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i)
        if (HasTitle(display, children[i], title))
            found = children[i];
    if (children != nullptr)
        XFree(children);
    return found;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SECONDS MAIN_TITLE OTHER_TITLE program [arguments...]\n",
                     argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const char* mainTitle = argv[2];
    const char* otherTitle = argv[3];
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    LoopProbe probe;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // windows may go meanwhile
    Window main = None;
    const auto started = Clock::now();
    while ((main = WindowNamed(probe.display, mainTitle)) == None && SecondsSince(started) < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::chrono::milliseconds longest{0};
    double came = -1, went = -1;
    const auto shown = Clock::now();
    while (main != None && SecondsSince(shown) < seconds) {
        longest = std::max(longest, probe.Ping(main));
        const bool there = WindowNamed(probe.display, otherTitle) != None;
        if (there && came < 0)
            came = SecondsSince(shown);
        if (!there && came >= 0 && went < 0)
            went = SecondsSince(shown);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%lld %.1f %.1f\n", static_cast<long long>(longest.count()), came, went);
    return main != None ? 0 : 1;
}
