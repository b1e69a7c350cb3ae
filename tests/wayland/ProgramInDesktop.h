// The real program started in a Wayland desktop, and what the tests see of it there: its windows
// on the desktop's XWayland display.
#pragma once

#include "PrivateBus.h"
#include "WaylandDesktop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace test_support {

// An X window's id (X11's Window); the tests leave the X11 headers, whose macros clash with
// names in the others, to the code that talks X.
using XWindow = unsigned long;
constexpr XWindow kNoWindow = 0;

// Runs `during` and checks the condition every quarter of a second until it holds; false when
// the patience runs out first.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds patience,
               const std::function<void()>& during = {});

// The program in the desktop, on the session bus given, with the settings given (the lines of
// its settings file) in a scratch folder, and with its clocks running six times as fast: a
// minute of its schedule, and of the user's idle time, passes in ten seconds. Ended with the
// object unless it has ended by itself.
class ProgramInDesktop {
public:
    ProgramInDesktop(const WaylandDesktop& desktop, const std::string& busAddress,
                     const std::string& settings);
    ~ProgramInDesktop();
    ProgramInDesktop(const ProgramInDesktop&) = delete;
    ProgramInDesktop& operator=(const ProgramInDesktop&) = delete;

    pid_t Pid() const { return process->Pid(); }
    // Asks it to end as the session's end does, and waits for its exit status.
    std::optional<int> Terminate();
    // Its wait status once it has ended by itself within the patience given.
    std::optional<int> WaitForExit(std::chrono::seconds patience);
    // What it wrote to its standard output and error.
    std::string Output() const;

private:
    std::string scratch;
    std::unique_ptr<ChildProcess> process;
};

// A connection of the test's own to the desktop's XWayland display.
class XWaylandClient {
public:
    explicit XWaylandClient(const std::string& display);
    ~XWaylandClient();
    XWaylandClient(const XWaylandClient&) = delete;
    XWaylandClient& operator=(const XWaylandClient&) = delete;

    // A window of that title, wherever the window manager has put it; kNoWindow if there is
    // none.
    XWindow WindowNamed(const std::string& title) const;
    // Whether the window is on the screen.
    bool IsOnScreen(XWindow window) const;
    // The window's pixels; "" while they cannot be read.
    std::string Pixels(XWindow window) const;
    // Asks the window to close, as the close button of its frame does.
    void RequestClose(XWindow window) const;
    // The titles of the top-level windows, for messages.
    std::string Titles() const;

private:
    _XDisplay* display = nullptr;
};

} // namespace test_support
