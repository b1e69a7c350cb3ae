// The user's idle time from the compositor's own idle protocols: a notification when the user
// has paused for a second and another at the next input, on the program's own connection to
// the compositor, read on the GUI thread's main loop.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/Wayland.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <glib-unix.h>
#include <wayland-client.h>

namespace platform {
namespace {

// How long the user must pause before the compositor reports it.
constexpr uint32_t kPauseMs = 1000;

class WaylandIdleWatch final : public CompositorIdleWatch {
public:
    WaylandIdleWatch(std::unique_ptr<WaylandConnection> connection, IdleTimeHookProc procedure)
        : connection(std::move(connection)), procedure(procedure) {}

    ~WaylandIdleWatch() override {
        if (readable != 0)
            g_source_remove(readable);
        if (activeReport != 0)
            g_source_remove(activeReport);
    }

    // false when the compositor offers neither protocol, or no seat.
    bool Start() {
        seat = connection->Bind<wl_seat>(wl_seat_interface, 1);
        if (seat == nullptr)
            return false;
        // The standard protocol first; KWin's own where the compositor has only that.
        notifier = connection->Bind<ext_idle_notifier_v1>(ext_idle_notifier_v1_interface, 1);
        if (notifier != nullptr) {
            static const ext_idle_notification_v1_listener listener = {OnIdle, OnResumed};
            notification.reset(
                ext_idle_notifier_v1_get_idle_notification(notifier.get(), kPauseMs, seat.get()));
            ext_idle_notification_v1_add_listener(notification.get(), &listener, this);
        } else {
            kdeIdle = connection->Bind<org_kde_kwin_idle>(org_kde_kwin_idle_interface, 1);
            if (kdeIdle == nullptr)
                return false;
            static const org_kde_kwin_idle_timeout_listener listener = {OnIdle, OnResumed};
            kdeTimeout.reset(
                org_kde_kwin_idle_get_idle_timeout(kdeIdle.get(), seat.get(), kPauseMs));
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout.get(), &listener, this);
        }
        if (!connection->RoundTrip())
            return false;
        readable = g_unix_fd_add(connection->FileDescriptor(),
                                 static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 OnReadable, this);
        activeReport = g_timeout_add(kPauseMs, ReportActive, this);
        return true;
    }

private:
    template <typename Object> static void OnIdle(void* data, Object*) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        watch.idle = true;
        watch.procedure(kHookAction, kPauseMs);
    }

    template <typename Object> static void OnResumed(void* data, Object*) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        watch.idle = false;
        watch.procedure(kHookAction, 0);
    }

    // The compositor tells only the start and end of a pause. Between the end of one and the
    // start of the next the user has not paused for a second: the input goes on, and is counted
    // once a second, as continued input is elsewhere.
    static gboolean ReportActive(gpointer data) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        if (!watch.idle)
            watch.procedure(kHookAction, 0);
        return G_SOURCE_CONTINUE;
    }

    static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        if ((condition & G_IO_IN) != 0 && watch.connection->Dispatch()) {
            watch.connection->Flush();
            return G_SOURCE_CONTINUE;
        }
        // The compositor has gone, and the session with it: no more input is known.
        watch.readable = 0;
        if (watch.activeReport != 0)
            g_source_remove(watch.activeReport);
        watch.activeReport = 0;
        return G_SOURCE_REMOVE;
    }

    // The connection goes last, after the objects made on it.
    std::unique_ptr<WaylandConnection> connection;
    IdleTimeHookProc procedure;
    WaylandObject<wl_seat> seat;
    WaylandObject<ext_idle_notifier_v1> notifier;
    WaylandObject<ext_idle_notification_v1> notification;
    WaylandObject<org_kde_kwin_idle> kdeIdle;
    WaylandObject<org_kde_kwin_idle_timeout> kdeTimeout;
    bool idle = false;
    guint readable = 0;
    guint activeReport = 0;
};

} // namespace

std::unique_ptr<CompositorIdleWatch> WatchWaylandIdleTime(IdleTimeHookProc procedure) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open();
    if (connection == nullptr)
        return nullptr;
    auto watch = std::make_unique<WaylandIdleWatch>(std::move(connection), procedure);
    if (!watch->Start())
        return nullptr;
    return watch;
}

} // namespace platform
