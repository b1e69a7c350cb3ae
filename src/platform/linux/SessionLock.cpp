// Session lock through the desktop's screen saver or the login manager, over D-Bus.
#include "platform/linux/Bus.h"
#include "platform/Platform.h"

#include <memory>

namespace platform {
namespace {

struct LockService {
    GBusType bus;
    const char* name;
    const char* path;
    const char* interface;
    // Cinnamon's Lock takes a message for the lock screen.
    bool lockTakesMessage;
    // MATE's and XFCE's lockers never answer a Lock call: whether they locked is asked after it.
    bool lockAnswers;
};

// In the order they are asked; the login manager locks the session that calls it ("auto").
const LockService kLockServices[] = {
    {G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     "org.freedesktop.ScreenSaver", false, true},
    {G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
     false, true},
    {G_BUS_TYPE_SESSION, "org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver",
     false, false},
    {G_BUS_TYPE_SESSION, "org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver",
     false, false},
    {G_BUS_TYPE_SESSION, "org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver",
     "org.cinnamon.ScreenSaver", true, true},
    {G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
     "org.freedesktop.login1.Session", false, true},
};

// A service may take a moment to put up its lock screen.
constexpr int kLockTimeoutMs = 5000;

// Whether the screen saver holds the session; false when it does not answer in time.
bool AskActive(GDBusConnection* bus, const LockService& service, int timeoutMs) {
    Reply reply(g_dbus_connection_call_sync(
        bus, service.name, service.path, service.interface, "GetActive", nullptr,
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr));
    gboolean active = FALSE;
    if (reply != nullptr)
        g_variant_get(reply.get(), "(b)", &active);
    return active;
}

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

// Whether the service locked the session.
bool AskToLock(GDBusConnection* bus, const LockService& service) {
    if (!service.lockAnswers) {
        // The locker deals with its messages in turn: the question comes after the lock.
        std::unique_ptr<GDBusMessage, decltype(&g_object_unref)> call(
            g_dbus_message_new_method_call(service.name, service.path, service.interface, "Lock"),
            g_object_unref);
        g_dbus_message_set_flags(
            call.get(), static_cast<GDBusMessageFlags>(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED |
                                                       G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
        return g_dbus_connection_send_message(bus, call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                              nullptr, nullptr) &&
               AskActive(bus, service, kLockTimeoutMs);
    }
    Reply reply(g_dbus_connection_call_sync(
        bus, service.name, service.path, service.interface, "Lock",
        service.lockTakesMessage ? g_variant_new("(s)", "") : nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kLockTimeoutMs, nullptr, nullptr));
    return reply != nullptr;
}

// Asks the services in order; one that answers but refuses leaves it to the next.
bool LockSession() {
    // A screen locker needs the keyboard and pointer grabs for itself and cannot lock while an
    // input block holds them. A renewed block waits until the locker lets go.
    BlockInput(false);
    LockServiceFinder finder;
    for (const LockService& service : kLockServices) {
        GDBusConnection* bus = finder.Answering(service);
        if (bus != nullptr && AskToLock(bus, service))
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
