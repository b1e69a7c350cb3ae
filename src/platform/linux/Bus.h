// D-Bus connections and replies of the Linux backend, through GIO.
#pragma once

#include <gio/gio.h>
#include <memory>
#include <string>

namespace platform {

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
// Null when the bus cannot be reached.
BusConnection OpenBus(GBusType type);

// Whether a program owns the name on the bus.
bool HasOwner(GDBusConnection* bus, const char* name);

// The unique name of the program that owns the name on the bus ("" when none does).
std::string NameOwner(GDBusConnection* bus, const char* name);

// The bus daemon answers at once; so does a service that is there at all.
constexpr int kBusQueryTimeoutMs = 1000;

} // namespace platform
