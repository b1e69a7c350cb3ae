// The real program seen by another client of its X server: its windows, found as a window
// manager sees them, its input block (a keyboard grab), and the longest stall of its main loop,
// timed by the window manager's ping (_NET_WM_PING), which GTK answers from its main loop. Shared
// by the tests and the benchmarks that start the program. Include it after every other header:
// the X11 macros clash with names in them.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace program_on_x11 {

using Clock = std::chrono::steady_clock;

namespace detail {
// The window of that title among the children of `parent`, and, `depth` levels down, among
// theirs: a window manager puts each top-level window in a frame of its own.
inline Window FindNamed(Display* display, Window parent, const std::string& title, int depth) {
    Window root = 0, grandparent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &grandparent, &children, &count))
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
    for (unsigned i = 0; i < count && found == None && depth > 0; ++i)
        found = FindNamed(display, children[i], title, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace detail

// The top-level window of that title, in a window manager's frame or not; None if none.
inline Window WindowNamed(Display* display, const std::string& title) {
    return detail::FindNamed(display, DefaultRootWindow(display), title, 2);
}

inline bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return window != None && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Whether another client holds the keyboard grab (the program's input block): a grab fails then.
inline bool KeyboardGrabbedElsewhere(Display* display) {
    const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return result == AlreadyGrabbed;
}

// Pings a window of the program as a window manager does and times each answer; the longest
// wait is the longest stall of the program's main loop meanwhile.
class LoopTimer {
public:
    LoopTimer(Display* display, Window window)
        : display(display), window(window), protocols(XInternAtom(display, "WM_PROTOCOLS", False)),
          ping(XInternAtom(display, "_NET_WM_PING", False)) {
        // GTK sends the answer to the root window.
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }

    // Pings and waits for the answer, at most `patience`; the time it took.
    Clock::duration PingOnce(Clock::duration patience = std::chrono::seconds(10)) {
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
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The longest wait for an answer so far.
    Clock::duration longest{};

private:
    Display* display;
    Window window;
    Atom protocols;
    Atom ping;
    long serial = 0;
};

inline long Milliseconds(Clock::duration duration) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

} // namespace program_on_x11
