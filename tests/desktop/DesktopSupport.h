// Helpers of the tests that run on a desktop of their own (tests/desktop/own-desktop): programs
// started beside the test, and waiting for the desktop to answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// A program started beside the test, with its standard output readable line by line. It is
// ended (SIGTERM, then reaped) when the object goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output without the line break; "" at its end.
    std::string ReadLine();

    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    FILE* output = nullptr;
};

// Runs the toolkit's events until condition holds; false if it does not within ten seconds
// (the desktop's programs answer in milliseconds, so that only marks a failure).
bool WaitFor(const std::function<bool()>& condition);

// Starts a window manager (Debian's openbox) on the test's display and waits until it manages
// the screen; it ends with the returned object.
std::unique_ptr<ChildProcess> StartWindowManager();

// Starts GNOME's window manager (mutter) for X11 on the test's display, as StartWindowManager
// does: it keeps no notification area, so a window closed without one is minimized.
std::unique_ptr<ChildProcess> StartMutter();

// Whether the window manager has handled everything the toolkit's connection sent it so far;
// false if it does not answer within ten seconds.
bool WindowManagerAnswers();

// Starts a notification area (Debian's trayer, an XEmbed host) on the test's display and waits
// until the program's tray icon can find it; it ends with the returned object.
std::unique_ptr<ChildProcess> StartTrayHost();

// A file of this folder of the sources.
std::string TestFile(const std::string& name);
