#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/utils.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    output = fdopen(pipeEnds[0], "r");
    if (result != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
}

ChildProcess::~ChildProcess() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fclose(output);
}

std::string ChildProcess::ReadLine() {
    std::string line;
    for (int c = fgetc(output); c != EOF && c != '\n'; c = fgetc(output))
        line += static_cast<char>(c);
    return line;
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int round = 0; round < 1000; ++round) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        if (condition())
            return true;
        wxMilliSleep(10);
    }
    return false;
}

bool WindowManagerAnswers() {
    // A request for the frame sizes of a window of the test's own: the window manager answers
    // it in turn with what it was sent before. One it drops (early in its start-up) is sent
    // again.
    Display* display = XDisplay();
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    bool answered = false;
    for (int request = 0; request < 10 && !answered; ++request) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = probe;
        event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        event.xclient.format = 32;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
        for (int round = 0; round < 100 && !answered; ++round) {
            wxMilliSleep(10);
            answered = HasFrameExtents(probe);
        }
    }
    XDestroyWindow(display, probe);
    XFlush(display);
    return answered;
}

namespace {
std::unique_ptr<ChildProcess> StartWindowManager(const std::vector<std::string>& command) {
    auto manager = std::make_unique<ChildProcess>(command);
    Display* display = XDisplay();
    Atom selection = XInternAtom(display, "WM_S0", False);
    if (!WaitFor([&] { return XGetSelectionOwner(display, selection) != None; }))
        throw std::runtime_error(command[0] + " did not start");
    // It takes the selection early in its start-up, and may drop what it is asked before it
    // handles requests; the toolkit, which asks for a new window's frame sizes before showing it,
    // would then wait for ever.
    if (!WindowManagerAnswers())
        throw std::runtime_error(command[0] + " does not answer");
    return manager;
}
} // namespace

std::unique_ptr<ChildProcess> StartWindowManager() {
    return StartWindowManager({"openbox", "--sm-disable"});
}

std::unique_ptr<ChildProcess> StartMutter() {
    return StartWindowManager({"mutter", "--x11", "--replace"});
}

std::unique_ptr<ChildProcess> StartTrayHost() {
    auto host = std::make_unique<ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                 "request", "--height", "32", "--SetDockType", "false"});
    if (!WaitFor([] { return platform::IsNotificationAreaAvailable(); }))
        throw std::runtime_error("the notification area did not start");
    return host;
}

std::string TestFile(const std::string& name) {
    return std::string(PAUSEWELL_DESKTOP_TESTS) + "/" + name;
}
