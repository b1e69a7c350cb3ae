// How long a program's main loop takes to answer the window manager's ping (_NET_WM_PING), which
// GTK answers from the loop: the time it stood still, as a user meets it. For the tests and the
// measurements; include it after every other header, as the X11 macros clash with names in them.
#pragma once

#include <chrono>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>

class LoopProbe {
public:
    using Clock = std::chrono::steady_clock;

    // On a connection of its own to the display named (DISPLAY's when null).
    explicit LoopProbe(const char* displayName = nullptr) : display(XOpenDisplay(displayName)) {
        if (display == nullptr)
            throw std::runtime_error("no display");
        // The answers go to the root window, to those who watch its children.
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        ping = XInternAtom(display, "_NET_WM_PING", False);
    }
    ~LoopProbe() { XCloseDisplay(display); }
    LoopProbe(const LoopProbe&) = delete;
    LoopProbe& operator=(const LoopProbe&) = delete;

    // Pings the top-level window and waits for the answer, at most `patience`.
    std::chrono::milliseconds Ping(Window window,
                                   std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = protocols;
        request.xclient.format = 32;
        request.xclient.data.l[0] = static_cast<long>(ping);
        request.xclient.data.l[1] = ++serial;
        request.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &request);
        XFlush(display);
        while (Clock::now() - sent < patience) {
            while (XPending(display) > 0) {
                XEvent answer;
                XNextEvent(display, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                    answer.xclient.data.l[0] == static_cast<long>(ping) &&
                    answer.xclient.data.l[1] == serial)
                    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                                 sent);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return patience;
    }

    Display* const display;

private:
    Atom protocols = None;
    Atom ping = None;
    long serial = 0;
};
