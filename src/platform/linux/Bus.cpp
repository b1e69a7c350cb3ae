#include "platform/linux/Bus.h"

namespace platform {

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

std::string NameOwner(GDBusConnection* bus, const char* name) {
    Reply reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        kBusQueryTimeoutMs, nullptr, nullptr));
    if (reply == nullptr)
        return "";
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return owner;
}

} // namespace platform
