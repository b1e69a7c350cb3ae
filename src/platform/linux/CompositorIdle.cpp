// The user's idle time from the compositor of a Wayland session, over D-Bus. GNOME's idle
// monitor fires watches: one when the user has been idle for a second, and one (renewed at most
// once a second, so that busy typing makes little traffic) at the user's next input. The
// freedesktop screen saver only answers questions, so it is asked once a second.
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"

#include <string>

namespace platform {
namespace {

// How long the user must pause before the idle monitor reports it, and how often the services
// are asked at most.
constexpr uint32_t kPauseMs = 1000;

constexpr const char* kIdleMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kIdleMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kIdleMonitorInterface = "org.gnome.Mutter.IdleMonitor";

constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";
constexpr const char* kKdeScreenSaverName = "org.kde.screensaver";

// Calls in flight are cancelled with their owner, so that a late reply finds nothing.
struct Cancellable {
    GCancellable* cancellable = g_cancellable_new();
    Cancellable() = default;
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
    }
};

struct Timeout {
    guint sourceId = 0;
    Timeout() = default;
    Timeout(const Timeout&) = delete;
    Timeout& operator=(const Timeout&) = delete;
    ~Timeout() { Clear(); }
    void Clear() {
        if (sourceId != 0)
            g_source_remove(sourceId);
        sourceId = 0;
    }
};

// The reply of an asynchronous call, or null when it failed or was cancelled.
Reply FinishCall(GObject* source, GAsyncResult* result) {
    return Reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
}

class IdleMonitor final : public CompositorIdleWatch {
public:
    IdleMonitor(BusConnection connection, IdleTimeHookProc procedure)
        : bus(std::move(connection)), procedure(procedure) {}

    ~IdleMonitor() override {
        if (subscription != 0)
            g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        // The compositor drops the watches of a program that leaves the bus, as the own
        // connection does with this object.
    }

    // false when the idle monitor does not answer.
    bool Start() {
        // Listening first, so that no watch fires unheard.
        subscription = g_dbus_connection_signal_subscribe(
            bus.get(), kIdleMonitorName, kIdleMonitorInterface, "WatchFired", kIdleMonitorPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnWatchFired, this, nullptr);
        Reply idle(g_dbus_connection_call_sync(
            bus.get(), kIdleMonitorName, kIdleMonitorPath, kIdleMonitorInterface, "AddIdleWatch",
            g_variant_new("(t)", guint64{kPauseMs}), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusQueryTimeoutMs, nullptr, nullptr));
        Reply active(idle == nullptr ? nullptr
                                     : g_dbus_connection_call_sync(
                                           bus.get(), kIdleMonitorName, kIdleMonitorPath,
                                           kIdleMonitorInterface, "AddUserActiveWatch", nullptr,
                                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                           kBusQueryTimeoutMs, nullptr, nullptr));
        if (active == nullptr)
            return false;
        g_variant_get(idle.get(), "(u)", &idleWatch);
        g_variant_get(active.get(), "(u)", &activeWatch);
        return true;
    }

private:
    static void OnWatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer data) {
        auto& monitor = *static_cast<IdleMonitor*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)")))
            return;
        guint32 watch = 0;
        g_variant_get(parameters, "(u)", &watch);
        if (watch == 0)
            return;
        if (watch == monitor.idleWatch) {
            monitor.procedure(kHookAction, kPauseMs);
        } else if (watch == monitor.activeWatch) {
            // A user-active watch fires once; the next one is asked for a pause later.
            monitor.activeWatch = 0;
            monitor.procedure(kHookAction, 0);
            if (monitor.renewal.sourceId == 0)
                monitor.renewal.sourceId = g_timeout_add(kPauseMs, RenewActiveWatch, &monitor);
        }
    }

    static gboolean RenewActiveWatch(gpointer data) {
        auto& monitor = *static_cast<IdleMonitor*>(data);
        monitor.renewal.sourceId = 0;
        g_dbus_connection_call(monitor.bus.get(), kIdleMonitorName, kIdleMonitorPath,
                               kIdleMonitorInterface, "AddUserActiveWatch", nullptr,
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                               monitor.calls.cancellable, OnActiveWatchAdded, &monitor);
        return G_SOURCE_REMOVE;
    }

    static void OnActiveWatchAdded(GObject* source, GAsyncResult* result, gpointer data) {
        Reply reply = FinishCall(source, result);
        if (reply == nullptr)
            return; // cancelled with the monitor, or the compositor has gone
        g_variant_get(reply.get(), "(u)", &static_cast<IdleMonitor*>(data)->activeWatch);
    }

    BusConnection bus;
    IdleTimeHookProc procedure;
    guint subscription = 0;
    guint32 idleWatch = 0;
    guint32 activeWatch = 0;
    Cancellable calls;
    Timeout renewal;
};

class ScreenSaverIdleTime final : public CompositorIdleWatch {
public:
    ScreenSaverIdleTime(BusConnection connection, IdleTimeHookProc procedure)
        : bus(std::move(connection)), procedure(procedure) {}

    // false when the screen saver does not tell the idle time (KDE's refuses in a Wayland
    // session).
    bool Start() {
        Reply reply(g_dbus_connection_call_sync(
            bus.get(), kScreenSaverName, kScreenSaverPath, kScreenSaverInterface,
            "GetSessionIdleTime", nullptr, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
            kBusQueryTimeoutMs, nullptr, nullptr));
        if (reply == nullptr)
            return false;
        // The interface declares seconds, and so do the screen savers that answer with them
        // (light-locker); KDE's, which also owns its own name, answers in milliseconds.
        std::string owner = NameOwner(bus.get(), kScreenSaverName);
        inMilliseconds = !owner.empty() && owner == NameOwner(bus.get(), kKdeScreenSaverName);
        poll.sourceId = g_timeout_add(kPauseMs, Ask, this);
        return true;
    }

private:
    static gboolean Ask(gpointer data) {
        auto& screenSaver = *static_cast<ScreenSaverIdleTime*>(data);
        // A slow answer is waited for rather than asked for again.
        if (!screenSaver.asking) {
            screenSaver.asking = true;
            g_dbus_connection_call(screenSaver.bus.get(), kScreenSaverName, kScreenSaverPath,
                                   kScreenSaverInterface, "GetSessionIdleTime", nullptr,
                                   G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                   screenSaver.calls.cancellable, OnAnswer, &screenSaver);
        }
        return G_SOURCE_CONTINUE;
    }

    static void OnAnswer(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        Reply reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error != nullptr)
            g_error_free(error);
        if (cancelled)
            return; // the object has gone
        auto& screenSaver = *static_cast<ScreenSaverIdleTime*>(data);
        screenSaver.asking = false;
        if (reply == nullptr)
            return;
        guint32 idle = 0;
        g_variant_get(reply.get(), "(u)", &idle);
        if (!screenSaver.inMilliseconds)
            idle = idle > G_MAXUINT32 / 1000 ? G_MAXUINT32 : idle * 1000;
        screenSaver.procedure(kHookAction, idle);
    }

    BusConnection bus;
    IdleTimeHookProc procedure;
    bool inMilliseconds = false;
    bool asking = false;
    Cancellable calls;
    Timeout poll;
};

} // namespace

std::unique_ptr<CompositorIdleWatch> WatchCompositorIdleTime(IdleTimeHookProc procedure) {
    // Each try has a connection of its own: a half-made watch goes with it.
    BusConnection bus = OpenBus(G_BUS_TYPE_SESSION);
    if (bus != nullptr) {
        auto monitor = std::make_unique<IdleMonitor>(std::move(bus), procedure);
        if (monitor->Start())
            return monitor;
    }
    if (auto watch = WatchWaylandIdleTime(procedure))
        return watch;
    bus = OpenBus(G_BUS_TYPE_SESSION);
    if (bus != nullptr) {
        auto screenSaver = std::make_unique<ScreenSaverIdleTime>(std::move(bus), procedure);
        if (screenSaver->Start())
            return screenSaver;
    }
    SetLastError(kInputHookNoIdleTimeService);
    return nullptr;
}

} // namespace platform
