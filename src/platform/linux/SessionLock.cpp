// Session lock through the desktop's screen saver or the login manager, over D-Bus.
#include "platform/linux/Bus.h"
#include "platform/Platform.h"

namespace platform {
namespace {

struct LockService {
    GBusType bus;
    const char* name;
    const char* path;
    const char* interface;
};

// In the order they are asked; the login manager locks the session that calls it ("auto").
const LockService kLockServices[] = {
    {G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     "org.freedesktop.ScreenSaver"},
    {G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
     "org.gnome.ScreenSaver"},
    {G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
     "org.freedesktop.login1.Session"},
};

// A service may take a moment to put up its lock screen.
constexpr int kLockTimeoutMs = 5000;

// Each bus is opened once, when a service on it is first asked about.
class LockServiceFinder {
public:
    GDBusConnection* Answering(const LockService& service) {
        BusConnection& bus = service.bus == G_BUS_TYPE_SYSTEM ? systemBus : sessionBus;
        bool& tried = service.bus == G_BUS_TYPE_SYSTEM ? systemTried : sessionTried;
        if (!tried) {
            tried = true;
            bus = OpenBus(service.bus);
        }
        return bus != nullptr && HasOwner(bus.get(), service.name) ? bus.get() : nullptr;
    }

private:
    BusConnection sessionBus;
    BusConnection systemBus;
    bool sessionTried = false;
    bool systemTried = false;
};

// Asks the services in order; one that answers but refuses leaves it to the next.
bool LockSession() {
    // A screen locker needs the keyboard and pointer grabs for itself and cannot lock while an
    // input block holds them. A renewed block waits until the locker lets go.
    BlockInput(false);
    LockServiceFinder finder;
    for (const LockService& service : kLockServices) {
        GDBusConnection* bus = finder.Answering(service);
        if (bus == nullptr)
            continue;
        Reply reply(g_dbus_connection_call_sync(
            bus, service.name, service.path, service.interface, "Lock", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kLockTimeoutMs, nullptr, nullptr));
        if (reply != nullptr)
            return true;
    }
    return false;
}

} // namespace

LockWorkStationFn FindLockWorkStation() {
    LockServiceFinder finder;
    for (const LockService& service : kLockServices) {
        if (finder.Answering(service) != nullptr)
            return &LockSession;
    }
    return nullptr;
}

} // namespace platform
