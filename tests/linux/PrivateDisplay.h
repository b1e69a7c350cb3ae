// A virtual X server of one test's own, optionally with a window manager (openbox), made the
// toolkit's default display while it lives: windows the backend creates there see no other
// test's windows or synthetic input.
#pragma once

#include "PrivateBus.h"

#include <functional>
#include <gdk/gdkx.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The test's own connection to an X server and the toolkit's, which is the toolkit's default
// display while it lives: the windows the backend creates go there.
class ToolkitDisplay {
public:
    explicit ToolkitDisplay(const std::string& name)
        : client(XOpenDisplay(name.c_str())), toolkit(gdk_display_open(name.c_str())) {
        if (client == nullptr || toolkit == nullptr)
            return;
        GdkDisplayManager* manager = gdk_display_manager_get();
        previousDefault = gdk_display_manager_get_default_display(manager);
        gdk_display_manager_set_default_display(manager, toolkit);
        ok = true;
    }

    ~ToolkitDisplay() {
        if (previousDefault != nullptr)
            gdk_display_manager_set_default_display(gdk_display_manager_get(), previousDefault);
        if (toolkit != nullptr)
            gdk_display_close(toolkit);
        if (client != nullptr)
            XCloseDisplay(client);
    }

    ToolkitDisplay(const ToolkitDisplay&) = delete;
    ToolkitDisplay& operator=(const ToolkitDisplay&) = delete;

    // The test's own connection, for reading back and synthetic input.
    Display* Client() const { return client; }
    GdkDisplay* Toolkit() const { return toolkit; }

    bool ok = false;

private:
    Display* const client;
    GdkDisplay* const toolkit;
    GdkDisplay* previousDefault = nullptr;
};

class PrivateDisplay {
public:
    // Every program started here is killed when the test process ends, even by a crash.
    PrivateDisplay(bool withWindowManager, int width, int height)
        : server({"setpriv", "--pdeathsig", "KILL", "--", "Xvfb", "-displayfd", "1", "-screen", "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                  "tcp"}) {
        // The server writes its display number when it accepts connections.
        std::optional<std::string> number =
            server.ReadLine(test_support::Clock::now() + test_support::kPatience);
        if (!number || number->empty())
            return;
        const std::string name = ":" + *number;

        connections = std::make_unique<ToolkitDisplay>(name);
        if (!connections->ok)
            return;

        if (withWindowManager) {
            windowManager = std::make_unique<test_support::ChildProcess>(test_support::Strings{
                "setpriv", "--pdeathsig", "KILL", "--", "env", "DISPLAY=" + name, "openbox",
                "--sm-disable", "--startup",
                "xprop -root -f _PAUSEWELL_TEST_WM_READY 32c -set _PAUSEWELL_TEST_WM_READY 1"});
            if (!WaitUntil([this] { return WindowManagerReady(); }))
                return;
        }
        ok = true;
    }

    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The test's own connection, for reading back and synthetic input.
    Display* Client() const { return connections->Client(); }
    Window Root() const { return DefaultRootWindow(Client()); }

    // Lets everything sent so far reach the toolkit's connection and runs its events.
    void Pump() const {
        XSync(Client(), False);
        for (int round = 0; round < 3; ++round) {
            XSync(gdk_x11_display_get_xdisplay(connections->Toolkit()), False);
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
        if (XGetWindowProperty(Client(), window, XInternAtom(Client(), property, False), 0, 32,
                               False, type, &actualType, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr)
            values.assign(reinterpret_cast<unsigned long*>(data),
                          reinterpret_cast<unsigned long*>(data) + count);
        if (data != nullptr)
            XFree(data);
        return values;
    }

    test_support::ChildProcess server;
    std::unique_ptr<test_support::ChildProcess> windowManager;
    std::unique_ptr<ToolkitDisplay> connections;
};
