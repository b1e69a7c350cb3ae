#include "WaylandDesktop.h"
#include "KWinPointer.h"
#include "RealCompositor.h"
#include "support/ScopedEnvironment.h"

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace test_support {
namespace {

// The display named in the environment that the compositor gives its clients; throws with the
// compositor's log when it names none.
std::string XDisplayOf(const RealCompositor& compositor) {
    std::string display = compositor.SessionVariable("DISPLAY");
    if (display.empty())
        throw std::runtime_error("no XWayland display: " + compositor.Log());
    return display;
}

class SwayDesktop final : public WaylandDesktop {
public:
    SwayDesktop()
        : sway(std::string("xwayland enable\nexec ") + kLeaveSessionEnvironment + "\n", 1),
          display(XDisplayOf(*sway.compositor)) {
        // XWayland lets in only the user that runs sway (as X servers let in the user that
        // starts them); a test run by another user is let in by name.
        if (getuid() != 0)
            return;
        const passwd* user = getpwuid(getuid());
        if (user == nullptr)
            throw std::runtime_error("this process's user has no name");
        sway.compositor->Run(
            {"env", "DISPLAY=" + display, "xhost", std::string("+si:localuser:") + user->pw_name});
    }

    std::string XDisplay() const override { return display; }
    std::string WaylandSocket() const override { return sway.compositor->socket; }
    void GiveInput() override { sway.TypeKey(); }
    std::string Log() const override { return sway.compositor->Log(); }
    Strings PowerAskedFor() override { return sway.PowerAskedFor(); }

private:
    SwayCompositor sway;
    std::string display;
};

class KWinDesktop final : public WaylandDesktop {
public:
    KWinDesktop()
        : kwin({"--xwayland"}, {std::string("sh -c '") + kLeaveSessionEnvironment + "'"}),
          display(XDisplayOf(*kwin.compositor)) {
        ScopedEnvironment socket("WAYLAND_DISPLAY", kwin.compositor->socket);
        pointer = std::make_unique<KWinPointer>();
    }

    std::string XDisplay() const override { return display; }
    std::string WaylandSocket() const override { return kwin.compositor->socket; }
    void GiveInput() override { pointer->Move(); }
    std::string Log() const override { return kwin.compositor->Log(); }
    Strings PowerAskedFor() override {
        throw std::logic_error("the tests do not see KWin's output power");
    }

private:
    KWinCompositor kwin;
    std::string display;
    std::unique_ptr<KWinPointer> pointer;
};

// Mutter ends when the client it runs ends: this one stays until its XWayland goes.
class MutterDesktop final : public WaylandDesktop {
public:
    MutterDesktop()
        : mutter(true,
                 {"sh", "-c",
                  std::string(kLeaveSessionEnvironment) + " && exec xprop -root -spy >/dev/null"}),
          display(XDisplayOf(*mutter.compositor)) {
        // Its XWayland asks for the key in mutter's authority file; the tests' user, also
        // mutter's, is let in by name, as the program run without that file.
        const passwd* user = getpwuid(getuid());
        if (user == nullptr)
            throw std::runtime_error("this process's user has no name");
        mutter.compositor->Run({"env", "DISPLAY=" + display,
                                "XAUTHORITY=" + mutter.compositor->SessionVariable("XAUTHORITY"),
                                "xhost", std::string("+si:localuser:") + user->pw_name});
    }

    std::string XDisplay() const override { return display; }
    std::string WaylandSocket() const override { return mutter.compositor->socket; }
    std::string SessionBus() const override { return mutter.BusAddress(); }
    void GiveInput() override { mutter.PressKey(); }
    std::string Log() const override { return mutter.compositor->Log(); }
    // Power saving is one mode for every monitor.
    Strings PowerAskedFor() override { return mutter.PowerSavingChanges(); }

private:
    MutterCompositor mutter;
    std::string display;
};

} // namespace

std::unique_ptr<WaylandDesktop> StartSway() {
    return std::make_unique<SwayDesktop>();
}

std::unique_ptr<WaylandDesktop> StartKWin() {
    return std::make_unique<KWinDesktop>();
}

std::unique_ptr<WaylandDesktop> StartMutter() {
    return std::make_unique<MutterDesktop>();
}

} // namespace test_support
