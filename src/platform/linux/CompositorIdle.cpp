// The user's idle time from the compositor of a Wayland session, over D-Bus. GNOME's idle
// monitor fires watches: one when the user has paused for a while, and one at the user's next
// input, asked for after each pause, so that input while the user works makes no traffic. The
// freedesktop screen saver only answers questions, so it is asked once a second. Every call is
// asynchronous, with a time limit, and answered on the GUI thread's main loop.
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"

#include <string>

namespace platform {
namespace {

// How often the screen saver is asked.
constexpr unsigned kAskEveryMs = 1000;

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
    ~Timeout() {
        if (sourceId != 0)
            g_source_remove(sourceId);
    }
};

using Answered = std::function<void(Reply)>;

// Calls a method without waiting: `answered` gets the reply, or null when the call failed or
// had no answer within the time limit; nothing once the call is cancelled.
void Call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
          const char* method, GVariant* arguments, const char* replyType, GCancellable* cancellable,
          Answered answered) {
    g_dbus_connection_call(
        bus, name, path, interface, method, arguments, G_VARIANT_TYPE(replyType),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusQueryTimeoutMs, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answered> answered(static_cast<Answered*>(data));
            GError* error = nullptr;
            Reply reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_clear_error(&error);
            if (!cancelled)
                (*answered)(std::move(reply));
        },
        new Answered(std::move(answered)));
}

// A watch being started: `started` gets whether its service answered, and is its last act.
class StartingWatch : public CompositorIdleWatch {
public:
    virtual void Start(std::function<void(bool)> started) = 0;
};

class IdleMonitor final : public StartingWatch {
public:
    IdleMonitor(BusConnection connection, IdleTimeHookProc procedure)
        : bus(std::move(connection)), procedure(procedure) {}

    ~IdleMonitor() override {
        if (subscription != 0)
            g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        // The compositor drops the watches of a program that leaves the bus, as the own
        // connection does with this object.
    }

    // Asks for a watch of pauses and one of the next input.
    void Start(std::function<void(bool)> started) override {
        // Listening first, so that no watch fires unheard.
        subscription = g_dbus_connection_signal_subscribe(
            bus.get(), kIdleMonitorName, kIdleMonitorInterface, "WatchFired", kIdleMonitorPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnWatchFired, this, nullptr);
        Call(bus.get(), kIdleMonitorName, kIdleMonitorPath, kIdleMonitorInterface, "AddIdleWatch",
             g_variant_new("(t)", guint64{pauseMs}), "(u)", calls.cancellable,
             [this, started](Reply idle) {
                 if (idle == nullptr) {
                     started(false);
                     return;
                 }
                 g_variant_get(idle.get(), "(u)", &idleWatch);
                 addingActiveWatch = true;
                 Call(bus.get(), kIdleMonitorName, kIdleMonitorPath, kIdleMonitorInterface,
                      "AddUserActiveWatch", nullptr, "(u)", calls.cancellable,
                      [this, started](Reply active) {
                          TakeActiveWatch(active);
                          started(active != nullptr);
                      });
             });
    }

    void ReportPendingInput() override {
        if (!idle && idleWatch != 0)
            procedure(kHookIdleAtMost, pauseMs);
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
            monitor.idle = true;
            monitor.procedure(kHookAction, monitor.pauseMs);
            // The input that ends the pause is the next thing to hear of.
            monitor.AddActiveWatch();
        } else if (watch == monitor.activeWatch) {
            // A user-active watch fires once; the next one is asked for at the next pause.
            monitor.activeWatch = 0;
            monitor.idle = false;
            monitor.procedure(kHookAction, 0);
        }
    }

    void AddActiveWatch() {
        if (activeWatch != 0 || addingActiveWatch)
            return;
        addingActiveWatch = true;
        Call(bus.get(), kIdleMonitorName, kIdleMonitorPath, kIdleMonitorInterface,
             "AddUserActiveWatch", nullptr, "(u)", calls.cancellable,
             [this](Reply active) { TakeActiveWatch(active); });
    }

    // A watch that could not be had leaves the next input unheard: the compositor has gone, or
    // answers nothing.
    void TakeActiveWatch(const Reply& active) {
        addingActiveWatch = false;
        if (active != nullptr)
            g_variant_get(active.get(), "(u)", &activeWatch);
    }

    BusConnection bus;
    IdleTimeHookProc procedure;
    const uint32_t pauseMs = InputHookRest();
    guint subscription = 0;
    guint32 idleWatch = 0;
    guint32 activeWatch = 0;
    bool addingActiveWatch = false;
    // Whether the last watch that fired was that of a pause.
    bool idle = false;
    Cancellable calls;
};

class ScreenSaverIdleTime final : public StartingWatch {
public:
    ScreenSaverIdleTime(BusConnection connection, IdleTimeHookProc procedure)
        : bus(std::move(connection)), procedure(procedure) {}

    // Fails when the screen saver does not tell the idle time (KDE's refuses in a Wayland
    // session).
    void Start(std::function<void(bool)> started) override {
        Call(bus.get(), kScreenSaverName, kScreenSaverPath, kScreenSaverInterface,
             "GetSessionIdleTime", nullptr, "(u)", calls.cancellable, [this, started](Reply reply) {
                 if (reply == nullptr) {
                     started(false);
                     return;
                 }
                 // The interface declares seconds, and so do the screen savers that answer with
                 // them (light-locker); KDE's, which also owns its own name, answers in
                 // milliseconds.
                 AskOwner(kScreenSaverName, [this, started](std::string owner) {
                     AskOwner(kKdeScreenSaverName, [this, started, owner](std::string kdeOwner) {
                         inMilliseconds = !owner.empty() && owner == kdeOwner;
                         poll.sourceId = g_timeout_add(kAskEveryMs, Ask, this);
                         started(true);
                     });
                 });
             });
    }

private:
    void AskOwner(const char* name, std::function<void(std::string)> told) {
        Call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetNameOwner", g_variant_new("(s)", name), "(s)", calls.cancellable,
             [told](Reply reply) {
                 const gchar* owner = "";
                 if (reply != nullptr)
                     g_variant_get(reply.get(), "(&s)", &owner);
                 told(owner);
             });
    }

    static gboolean Ask(gpointer data) {
        auto& screenSaver = *static_cast<ScreenSaverIdleTime*>(data);
        // A slow answer is waited for rather than asked for again.
        if (!screenSaver.asking) {
            screenSaver.asking = true;
            Call(screenSaver.bus.get(), kScreenSaverName, kScreenSaverPath, kScreenSaverInterface,
                 "GetSessionIdleTime", nullptr, "(u)", screenSaver.calls.cancellable,
                 [&screenSaver](Reply reply) { screenSaver.Take(reply); });
        }
        return G_SOURCE_CONTINUE;
    }

    void Take(const Reply& reply) {
        asking = false;
        if (reply == nullptr)
            return;
        guint32 idle = 0;
        g_variant_get(reply.get(), "(u)", &idle);
        if (!inMilliseconds)
            idle = idle > G_MAXUINT32 / 1000 ? G_MAXUINT32 : idle * 1000;
        procedure(kHookAction, idle);
    }

    BusConnection bus;
    IdleTimeHookProc procedure;
    bool inMilliseconds = false;
    bool asking = false;
    Cancellable calls;
    Timeout poll;
};

// Tries the services in turn until one answers, and then is that one.
class IdleTimeSearch final : public CompositorIdleWatch {
public:
    IdleTimeSearch(IdleTimeHookProc procedure, HookFailureProc onFailure)
        : procedure(procedure), onFailure(onFailure) {
        TryOnBus<IdleMonitor>([this] { TryWayland(); });
    }

    void ReportPendingInput() override {
        if (found != nullptr)
            found->ReportPendingInput();
    }

private:
    // Each try has a connection of its own: a half-made watch goes with it.
    template <typename Watch> void TryOnBus(std::function<void()> next) {
        BusConnection bus = OpenBus(G_BUS_TYPE_SESSION);
        if (bus == nullptr) {
            next();
            return;
        }
        auto watch = std::make_unique<Watch>(std::move(bus), procedure);
        Watch& trying = *watch;
        candidate = std::move(watch);
        trying.Start([this, next](bool answered) {
            if (answered) {
                found = std::move(candidate);
                return;
            }
            // It goes once its own answer is over.
            Release(std::move(candidate));
            next();
        });
    }

    void TryWayland() {
        wayland = FindWaylandIdleTime(procedure, [this](
                                                     std::unique_ptr<CompositorIdleWatch> watch) {
            if (watch != nullptr)
                found = std::move(watch);
            else
                TryOnBus<ScreenSaverIdleTime>([this] { onFailure(kInputHookNoIdleTimeService); });
        });
    }

    static void Release(std::unique_ptr<CompositorIdleWatch> watch) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, watch.release(),
            [](gpointer data) { delete static_cast<CompositorIdleWatch*>(data); });
    }

    IdleTimeHookProc procedure;
    HookFailureProc onFailure;
    std::unique_ptr<StartingWatch> candidate;
    std::unique_ptr<WaylandIdleSearch> wayland;
    std::unique_ptr<CompositorIdleWatch> found;
};

} // namespace

std::unique_ptr<CompositorIdleWatch> WatchCompositorIdleTime(IdleTimeHookProc procedure,
                                                             HookFailureProc onFailure) {
    return std::make_unique<IdleTimeSearch>(procedure, onFailure);
}

} // namespace platform
