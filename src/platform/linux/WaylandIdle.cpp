// The user's idle time from the compositor's own idle protocols: a notification when the user
// has paused for a while and another at the next input, on the program's own connection to the
// compositor. The connection is made and first answered on a thread of GLib's, which may wait for
// a busy compositor; from then on it is read on the GUI thread's main loop, and only when the
// compositor sends something.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/Wayland.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <wayland-client.h>

namespace platform {
namespace {

class WaylandIdleWatch final : public CompositorIdleWatch {
public:
    WaylandIdleWatch(IdleTimeHookProc procedure, uint32_t pauseMs)
        : procedure(procedure), pauseMs(pauseMs) {}

    ~WaylandIdleWatch() override {
        if (readable != 0)
            g_source_remove(readable);
    }

    // On the search's thread: false when the compositor does not answer, or offers neither
    // protocol, or no seat.
    bool Connect() {
        connection = WaylandConnection::Open();
        if (connection == nullptr)
            return false;
        seat = connection->Bind<wl_seat>(wl_seat_interface, 1);
        if (seat == nullptr)
            return false;
        // The standard protocol first; KWin's own where the compositor has only that.
        notifier = connection->Bind<ext_idle_notifier_v1>(ext_idle_notifier_v1_interface, 1);
        if (notifier != nullptr) {
            static const ext_idle_notification_v1_listener listener = {OnIdle, OnResumed};
            notification.reset(
                ext_idle_notifier_v1_get_idle_notification(notifier.get(), pauseMs, seat.get()));
            ext_idle_notification_v1_add_listener(notification.get(), &listener, this);
        } else {
            kdeIdle = connection->Bind<org_kde_kwin_idle>(org_kde_kwin_idle_interface, 1);
            if (kdeIdle == nullptr)
                return false;
            static const org_kde_kwin_idle_timeout_listener listener = {OnIdle, OnResumed};
            kdeTimeout.reset(
                org_kde_kwin_idle_get_idle_timeout(kdeIdle.get(), seat.get(), pauseMs));
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout.get(), &listener, this);
        }
        return connection->RoundTrip();
    }

    // On the GUI thread, once Connect has answered: the connection is read from now on, and a
    // pause the compositor told of meanwhile is reported.
    void Watch() {
        onGuiThread = true;
        readable = g_unix_fd_add(connection->FileDescriptor(),
                                 static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 OnReadable, this);
        if (idle)
            procedure(kHookAction, pauseMs);
    }

    // Since the last input the compositor told of, the user has not paused for long.
    void ReportPendingInput() override {
        if (readable != 0 && !idle)
            procedure(kHookIdleAtMost, pauseMs);
    }

private:
    template <typename Object> static void OnIdle(void* data, Object*) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        watch.idle = true;
        if (watch.onGuiThread)
            watch.procedure(kHookAction, watch.pauseMs);
    }

    template <typename Object> static void OnResumed(void* data, Object*) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        watch.idle = false;
        if (watch.onGuiThread)
            watch.procedure(kHookAction, 0);
    }

    static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
        auto& watch = *static_cast<WaylandIdleWatch*>(data);
        if ((condition & G_IO_IN) != 0 && watch.connection->Dispatch()) {
            watch.connection->Flush();
            return G_SOURCE_CONTINUE;
        }
        // The compositor has gone, and the session with it: no more input is known.
        watch.readable = 0;
        return G_SOURCE_REMOVE;
    }

    IdleTimeHookProc procedure;
    uint32_t pauseMs;
    // Set by the search's thread until it has answered, by the GUI thread afterwards.
    bool idle = false;
    bool onGuiThread = false;
    // The connection goes last, after the objects made on it.
    std::unique_ptr<WaylandConnection> connection;
    WaylandObject<wl_seat> seat;
    WaylandObject<ext_idle_notifier_v1> notifier;
    WaylandObject<ext_idle_notification_v1> notification;
    WaylandObject<org_kde_kwin_idle> kdeIdle;
    WaylandObject<org_kde_kwin_idle_timeout> kdeTimeout;
    guint readable = 0;
};

// The watch being made, owned by the task until the GUI thread takes it.
struct Attempt {
    std::unique_ptr<WaylandIdleWatch> watch;
};

class Search final : public WaylandIdleSearch {
public:
    Search(IdleTimeHookProc procedure,
           std::function<void(std::unique_ptr<CompositorIdleWatch>)> answered)
        : answered(std::move(answered)) {
        auto* attempt = new Attempt{std::make_unique<WaylandIdleWatch>(procedure, InputHookRest())};
        GTask* task = g_task_new(nullptr, cancellable, OnAnswered, this);
        // Dropped, the search answers nothing and leaves the thread to finish on its own.
        g_task_set_return_on_cancel(task, TRUE);
        g_task_set_task_data(task, attempt,
                             [](gpointer data) { delete static_cast<Attempt*>(data); });
        g_task_run_in_thread(task, Connect);
        g_object_unref(task);
    }

    ~Search() override {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
    }

private:
    static void Connect(GTask* task, gpointer, gpointer data, GCancellable*) {
        g_task_return_boolean(task, static_cast<Attempt*>(data)->watch->Connect());
    }

    static void OnAnswered(GObject*, GAsyncResult* result, gpointer data) {
        GTask* task = G_TASK(result);
        GError* error = nullptr;
        const bool connected = g_task_propagate_boolean(task, &error);
        const bool dropped = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (dropped)
            return; // the search has gone
        auto& search = *static_cast<Search*>(data);
        std::unique_ptr<WaylandIdleWatch> watch;
        if (connected) {
            watch = std::move(static_cast<Attempt*>(g_task_get_task_data(task))->watch);
            watch->Watch();
        }
        // The answer may end the search itself.
        auto answered = std::move(search.answered);
        answered(std::move(watch));
    }

    GCancellable* cancellable = g_cancellable_new();
    std::function<void(std::unique_ptr<CompositorIdleWatch>)> answered;
};

} // namespace

std::unique_ptr<WaylandIdleSearch>
FindWaylandIdleTime(IdleTimeHookProc procedure,
                    std::function<void(std::unique_ptr<CompositorIdleWatch>)> answered) {
    return std::make_unique<Search>(procedure, std::move(answered));
}

} // namespace platform
