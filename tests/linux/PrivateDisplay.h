// A virtual X server of one test's own, optionally with a window manager (openbox), made the
// toolkit's default display while it lives: windows the backend creates there see no other
// test's windows or synthetic input.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gdk/gdkx.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts argv with the extra environment entries (NAME=value, replacing inherited ones). The
    // child is killed when the test process ends, even by a crash.
    ChildProcess(std::vector<std::string> command,
                 const std::vector<std::string>& extraEnvironment) {
        std::vector<std::string> argv{"setpriv", "--pdeathsig", "KILL", "--"};
        argv.insert(argv.end(), command.begin(), command.end());
        std::vector<std::string> environment(extraEnvironment);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string text(*entry);
            bool replaced = false;
            for (const std::string& extra : extraEnvironment)
                replaced |=
                    text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
            if (!replaced)
                environment.push_back(text);
        }
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
            pid = -1;
    }
    ~ChildProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        std::swap(pid, other.pid);
        return *this;
    }

private:
    pid_t pid = -1;
};

class PrivateDisplay {
public:
    PrivateDisplay(bool withWindowManager, int width, int height) {
        // The write end is inherited by the server, the read end is not.
        int ready[2];
        if (pipe(ready) != 0 || fcntl(ready[0], F_SETFD, FD_CLOEXEC) != 0)
            return;
        server = ChildProcess({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                               std::to_string(width) + "x" + std::to_string(height) + "x24",
                               "-nolisten", "tcp"},
                              {});
        close(ready[1]);
        // The server writes its display number when it accepts connections.
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty())
            return;
        name = ":" + number;

        client = XOpenDisplay(name.c_str());
        toolkit = gdk_display_open(name.c_str());
        if (client == nullptr || toolkit == nullptr)
            return;
        GdkDisplayManager* manager = gdk_display_manager_get();
        previousDefault = gdk_display_manager_get_default_display(manager);
        gdk_display_manager_set_default_display(manager, toolkit);

        if (withWindowManager) {
            windowManager = ChildProcess(
                {"openbox", "--sm-disable", "--startup",
                 "xprop -root -f _PAUSEWELL_TEST_WM_READY 32c -set _PAUSEWELL_TEST_WM_READY 1"},
                {"DISPLAY=" + name});
            if (!WaitUntil([this] { return WindowManagerReady(); }))
                return;
        }
        ok = true;
    }

    ~PrivateDisplay() {
        if (previousDefault != nullptr)
            gdk_display_manager_set_default_display(gdk_display_manager_get(), previousDefault);
        if (toolkit != nullptr)
            gdk_display_close(toolkit);
        if (client != nullptr)
            XCloseDisplay(client);
    }

    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The test's own connection, for reading back and synthetic input.
    Display* Client() const { return client; }
    Window Root() const { return DefaultRootWindow(client); }

    // Lets everything sent so far reach the toolkit's connection and runs its events.
    void Pump() const {
        XSync(client, False);
        for (int round = 0; round < 3; ++round) {
            XSync(gdk_x11_display_get_xdisplay(toolkit), False);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
    }

    // Pumps until the condition holds; false if it never does (after some seconds), for what
    // other processes (the server, the window manager) do in their own time.
    bool WaitUntil(const std::function<bool()>& condition) const {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            Pump();
            if (condition())
                return true;
            usleep(5000);
        }
        return false;
    }

    bool ok = false;

private:
    // Windows mapped before it has ended its start may be lost: it marks the root window then.
    bool WindowManagerReady() const {
        return !ReadLongs(Root(), "_PAUSEWELL_TEST_WM_READY", XA_CARDINAL).empty();
    }

    std::vector<unsigned long> ReadLongs(Window window, const char* property, Atom type) const {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(client, window, XInternAtom(client, property, False), 0, 32, False,
                               type, &actualType, &format, &count, &remaining, &data) == Success &&
            data != nullptr)
            values.assign(reinterpret_cast<unsigned long*>(data),
                          reinterpret_cast<unsigned long*>(data) + count);
        if (data != nullptr)
            XFree(data);
        return values;
    }

    std::string name;
    ChildProcess server;
    ChildProcess windowManager;
    Display* client = nullptr;
    GdkDisplay* toolkit = nullptr;
    GdkDisplay* previousDefault = nullptr;
};
