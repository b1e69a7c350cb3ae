// D-Bus connections and replies of the Linux backend, through GIO.
#pragma once

#include <functional>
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

// The process's shared connection to the session bus, made on first use; null when there is no
// bus. It does not end the process when the bus goes.
GDBusConnection* SharedSessionBus();

// The unique name of the program that owns the name on the bus ("" when none does).
std::string NameOwner(GDBusConnection* bus, const char* name);

// The bus daemon answers at once; so does a service that is there at all.
constexpr int kBusQueryTimeoutMs = 1000;

// How an asynchronous call ended: its reply, or null with the error (the service refused, is
// not there, or did not answer within the call's time limit: G_IO_ERROR_TIMED_OUT).
using CallDone = std::function<void(Reply reply, const GError* error)>;

// A call on its way. Dropping it (or Cancel) means that its CallDone never runs: an owner that
// goes before the answer comes drops its calls with it.
class PendingCall {
public:
    PendingCall() = default;
    ~PendingCall() { Cancel(); }
    PendingCall(PendingCall&&) noexcept = default;
    PendingCall& operator=(PendingCall&& other) noexcept;
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    void Cancel();
    // Whether the answer is still to come.
    bool Waiting() const;

    struct State;

private:
    friend PendingCall CallAsync(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant*, const GVariantType*, int, CallDone,
                                 GDBusCallFlags);
    std::shared_ptr<State> state;
};

// Calls a method without waiting for the answer: `done` runs on the calling thread's main loop
// (the GUI thread's) once the reply or an error has come, at the latest after timeoutMs, and
// never from inside this call. Unless the flags say otherwise, no service is started for the
// call. With an empty `done` the call is only sent. parameters may be null; a floating one is
// taken.
[[nodiscard]] PendingCall CallAsync(GDBusConnection* bus, const char* name, const char* path,
                                    const char* interface, const char* method, GVariant* parameters,
                                    const GVariantType* replyType, int timeoutMs, CallDone done,
                                    GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NO_AUTO_START);

// Asks the bus daemon whether a program owns the name; `done` gets the answer as CallAsync's
// does, false when the daemon did not answer.
[[nodiscard]] PendingCall AskHasOwner(GDBusConnection* bus, const char* name,
                                      std::function<void(bool owned)> done);

} // namespace platform
