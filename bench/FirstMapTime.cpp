// Starts a program and prints its process id and the milliseconds from the start until its first
// top-level window is viewable on the screen, then waits for the program to end and ends with it:
//     first_map_time program [arguments...]   ->   "<pid> <milliseconds>"
// Top-level windows are found through the window manager's client list (_NET_CLIENT_LIST) and,
// without a window manager, among the root window's children; the program's windows by their
// _NET_WM_PID. Prints "<pid> -1" when no window shows within 30 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

int IgnoreErrors(Display*, XErrorEvent*) { return 0; } // windows may go while they are looked at

std::vector<Window> WindowList(Display* display, Window root, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, root, property, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (format == 32)
            windows.assign(reinterpret_cast<Window*>(data),
                           reinterpret_cast<Window*>(data) + count);
        XFree(data);
    }
    return windows;
}

long WindowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1)
            pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s program [arguments...]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
    Display* display = connection.get();
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    Window root = DefaultRootWindow(display);
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, root, PropertyChangeMask | SubstructureNotifyMask);
    XSync(display, False);

    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        _exit(127);
    }

    std::set<Window> watched;
    auto viewable = [&](Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    };
    // Looks at every top-level window not yet known; true when one of the program's is viewable.
    auto scan = [&] {
        std::vector<Window> candidates = WindowList(display, root, clientList);
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned childCount = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) && children) {
            candidates.insert(candidates.end(), children, children + childCount);
            XFree(children);
        }
        for (Window window : candidates) {
            if (watched.count(window) == 0) {
                if (WindowPid(display, window, pidAtom) != child)
                    continue;
                watched.insert(window);
                XSelectInput(display, window, StructureNotifyMask | VisibilityChangeMask);
            }
            if (viewable(window))
                return true;
        }
        return false;
    };

    const auto limit = std::chrono::seconds(30);
    bool shown = scan();
    while (!shown && Clock::now() - start < limit) {
        while (!shown && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            shown = scan();
        }
        if (shown)
            break;
        pollfd connectionReadable{ConnectionNumber(display), POLLIN, 0};
        poll(&connectionReadable, 1, 100); // the pid property may come after the map request
        shown = scan();
    }
    long long milliseconds =
        shown ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
              : -1;
    std::printf("%d %lld\n", static_cast<int>(child), milliseconds);
    std::fflush(stdout);
    connection.reset();
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
