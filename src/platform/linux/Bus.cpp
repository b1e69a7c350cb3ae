/*
 * Opens D-Bus connections and makes calls over them, either waiting for the reply or handing it to
 * a callback later. An asynchronous call keeps its callback and its cancellable in one State, held
 * both by the caller's PendingCall and by GIO until the call ends. Whichever comes first, the
 * answer or a cancellation, empties the callback, so it runs at most once. Replies travel as
 * owning pointers, and a null one stands for a failure.
 */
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

GDBusConnection* SharedSessionBus() {
    struct Unref {
        void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
    };
    // The static runs its initializer once, so a null result is kept as well, and later calls
    // return it without trying again.
    static std::unique_ptr<GDBusConnection, Unref> bus([] {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // GIO sets exit-on-close on the connections it hands out here, which would end the process
        // when the bus goes.
        if (connection != nullptr)
            g_dbus_connection_set_exit_on_close(connection, FALSE);
        return connection;
    }());
    return bus.get();
}

// Blocks the calling thread for up to kBusQueryTimeoutMs; AskHasOwner is the way to ask without
// waiting.
std::string NameOwner(GDBusConnection* bus, const char* name) {
    Reply reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        kBusQueryTimeoutMs, nullptr, nullptr));
    if (reply == nullptr)
        return "";
    const gchar* owner = nullptr;
    // "&s" lends a pointer into the reply; the returned string copies the text before the reply is
    // released.
    g_variant_get(reply.get(), "(&s)", &owner);
    return owner;
}

struct PendingCall::State {
    CallDone done;
    GCancellable* cancellable = g_cancellable_new();
    ~State() { g_object_unref(cancellable); }
};

// Cancels the call held so far: merely dropping this share would leave its callback alive in the
// share GIO holds, and it would still run. Self-assignment must not cancel the call.
PendingCall& PendingCall::operator=(PendingCall&& other) noexcept {
    if (this != &other) {
        Cancel();
        state = std::move(other.state);
    }
    return *this;
}

void PendingCall::Cancel() {
    if (state == nullptr)
        return;
    // GIO still answers the call, with G_IO_ERROR_CANCELLED, and that answer goes nowhere.
    state->done = nullptr;
    g_cancellable_cancel(state->cancellable);
    state.reset();
}

// Already false while the callback runs, as OnCallAnswered empties it beforehand, so an owner may
// start its next call from there.
bool PendingCall::Waiting() const {
    return state != nullptr && state->done != nullptr;
}

namespace {

void OnCallAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the heap-allocated share made in CallAsync, freeing it on every path, cancelled
    // calls included.
    std::unique_ptr<std::shared_ptr<PendingCall::State>> state(
        static_cast<std::shared_ptr<PendingCall::State>*>(data));
    GError* error = nullptr;
    Reply reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    // The owner may go from inside its own answer: the answer is taken first.
    CallDone done = std::move((*state)->done);
    (*state)->done = nullptr;
    // Empty after Cancel. The error is only lent: it is freed once the callback returns.
    if (done)
        done(std::move(reply), error);
    if (error != nullptr)
        g_error_free(error);
}

} // namespace

PendingCall CallAsync(GDBusConnection* bus, const char* name, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      const GVariantType* replyType, int timeoutMs, CallDone done,
                      GDBusCallFlags flags) {
    PendingCall call;
    if (!done) {
        g_dbus_connection_call(bus, name, path, interface, method, parameters, replyType, flags,
                               timeoutMs, nullptr, nullptr, nullptr);
        // An empty PendingCall, so dropping it does not cancel what was sent.
        return call;
    }
    call.state = std::make_shared<PendingCall::State>();
    call.state->done = std::move(done);
    g_dbus_connection_call(bus, name, path, interface, method, parameters, replyType, flags,
                           timeoutMs, call.state->cancellable,
                           OnCallAnswered, new std::shared_ptr<PendingCall::State>(call.state));
    return call;
}

PendingCall AskHasOwner(GDBusConnection* bus, const char* name,
                        std::function<void(bool owned)> done) {
    return CallAsync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                     kBusQueryTimeoutMs, [done = std::move(done)](Reply reply, const GError*) {
                         // "b" writes a gboolean, which is wider than a C++ bool.
                         gboolean owned = FALSE;
                         if (reply != nullptr)
                             g_variant_get(reply.get(), "(b)", &owned);
                         done(owned != FALSE);
                     });
}

} // namespace platform
