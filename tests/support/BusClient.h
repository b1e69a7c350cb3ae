// A connection of the test's own to a message bus, on which it calls services and reads their
// properties the way a desktop's programs do.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The address of the session bus the test runs on.
inline std::string SessionBusAddress() {
    std::unique_ptr<gchar, decltype(&g_free)> address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), g_free);
    if (address == nullptr)
        throw std::runtime_error("no session bus");
    return address.get();
}

class BusClient {
public:
    // Lets the test process's events run until the condition holds; false when it gives up.
    using Await = std::function<bool(const std::function<bool()>&)>;

    // Replies arrive through the thread's main context, which the client runs until they are
    // there. A test whose own process answers the calls, on its GUI thread, passes the wait that
    // runs that thread's events as well.
    explicit BusClient(const std::string& address, Await await = RunMainContextUntil)
        : connection(g_dbus_connection_new_for_address_sync(
              address.c_str(),
              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, nullptr)),
          await(std::move(await)) {
        if (connection == nullptr)
            throw std::runtime_error("no connection to the bus at " + address);
    }
    ~BusClient() {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // The reply; null, with lastError set, when the call fails. The test's buses start no
    // services: a call to a name nobody owns fails at once.
    Variant Call(const std::string& destination, const std::string& path, const char* interface,
                 const char* method, GVariant* parameters) {
        // The reply may come after the wait has given up: the callback keeps what it fills.
        struct Outcome {
            bool done = false;
            Variant reply;
            std::string error;
        };
        auto outcome = std::make_shared<Outcome>();
        g_dbus_connection_call(
            connection, destination.c_str(), path.c_str(), interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Outcome>> target(
                    static_cast<std::shared_ptr<Outcome>*>(data));
                GError* error = nullptr;
                (*target)->reply.reset(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                if (error != nullptr) {
                    (*target)->error = error->message;
                    g_error_free(error);
                }
                (*target)->done = true;
            },
            new std::shared_ptr<Outcome>(outcome));
        lastError = await([&] { return outcome->done; }) ? outcome->error : "no answer";
        return std::move(outcome->reply);
    }

    // A property's value; null, with lastError set, when it cannot be read.
    Variant Property(const std::string& destination, const std::string& path, const char* interface,
                     const char* name) {
        Variant reply = Call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", interface, name));
        if (reply == nullptr)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return Variant(value);
    }

    // Whether a connection owns the name on the bus.
    bool HasOwner(const char* name) {
        Variant reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name));
        gboolean owned = FALSE;
        if (reply != nullptr)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    std::string lastError;

private:
    // Every call ends within its timeout, with a reply or an error, so this wait ends too.
    static bool RunMainContextUntil(const std::function<bool()>& condition) {
        std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> context(
            g_main_context_ref_thread_default(), g_main_context_unref);
        while (!condition())
            g_main_context_iteration(context.get(), TRUE);
        return true;
    }

    GDBusConnection* connection;
    Await await;
};
