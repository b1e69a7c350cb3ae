// Wayland desktops that the tests start headless, each a real compositor with its XWayland, and
// what a test needs of one whatever the compositor: where its clients connect, input that it
// counts as the user's, and its log.
#pragma once

#include "PrivateBus.h"

#include <memory>
#include <string>

namespace test_support {

class WaylandDesktop {
public:
    virtual ~WaylandDesktop() = default;

    // The display of its XWayland, as DISPLAY names it; this process may connect to it.
    virtual std::string XDisplay() const = 0;
    // Its Wayland socket, a full path.
    virtual std::string WaylandSocket() const = 0;
    // One input that the compositor counts as the user's (a key, a move of the pointer).
    virtual void GiveInput() = 0;
    // What the compositor has written so far.
    virtual std::string Log() const = 0;
    // The outputs that the compositor was asked to switch since the last call, sorted, as
    // "NAME off" or "NAME on"; throws where the tests cannot see that.
    virtual Strings PowerAskedFor() = 0;

    // The session bus where the compositor offers services of its own; "" where it offers
    // none there, and any bus serves.
    virtual std::string SessionBus() const { return ""; }

    // The variables that put a client into this desktop (NAME=value).
    Strings ClientEnvironment() const {
        return {"DISPLAY=" + XDisplay(), "WAYLAND_DISPLAY=" + WaylandSocket()};
    }
};

// Sway, headless, with one output and XWayland.
std::unique_ptr<WaylandDesktop> StartSway();

// KWin with its virtual backend and XWayland.
std::unique_ptr<WaylandDesktop> StartKWin();

// GNOME's mutter, headless with one virtual monitor and XWayland.
std::unique_ptr<WaylandDesktop> StartMutter();

} // namespace test_support
