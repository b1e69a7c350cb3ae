// Session lock through the desktop's screen saver or the login manager, over D-Bus.
#include "platform/Platform.h"

#include <gio/gio.h>
#include <memory>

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

// The bus daemon answers at once; a service may take a moment to put up its lock screen.
constexpr int kBusQueryTimeoutMs = 1000;
constexpr int kLockTimeoutMs = 5000;

struct ConnectionCloser {
    void operator()(GDBusConnection* connection) const {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
};
using BusConnection = std::unique_ptr<GDBusConnection, ConnectionCloser>;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Reply = std::unique_ptr<GVariant, VariantUnref>;

// A connection of this program's own: the shared one would end the process when the bus goes.
BusConnection OpenBus(GBusType type) {
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
    if (address == nullptr)
        return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return BusConnection(connection);
}

bool HasOwner(GDBusConnection* bus, const char* name) {
    Reply reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        kBusQueryTimeoutMs, nullptr, nullptr));
    if (reply == nullptr)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned;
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
