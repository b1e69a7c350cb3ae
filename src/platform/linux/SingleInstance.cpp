// One instance per session through GLib's application object: the first process takes the
// application's name on the session bus, and a later start asks it over the bus to activate.
#include "platform/Platform.h"

#include <gio/gio.h>
#include <memory>

namespace platform {
namespace {

// The component id, which names the menu entry as well: desktops match a running application to
// its menu entry by it.
constexpr char kApplicationId[] = "org.example.pausewell";

struct ApplicationUnref {
    void operator()(GApplication* application) const { g_object_unref(application); }
};

// Kept for the life of the process: the name goes with it.
std::unique_ptr<GApplication, ApplicationUnref> instance;
std::function<void()> anotherStartAction;

void OnActivate(GApplication*, gpointer) {
    if (anotherStartAction)
        anotherStartAction();
}

} // namespace

bool ClaimSingleInstance(std::function<void()> onAnotherStart) {
    instance.reset(g_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
    // Without a session bus the application registers as one of many, and the program runs.
    if (!g_application_register(instance.get(), nullptr, nullptr))
        return true;
    // The application's connection is the process's shared one, which by default ends the
    // process when the bus goes: the schedule goes on without the bus.
    if (GDBusConnection* bus = g_application_get_dbus_connection(instance.get()))
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (g_application_get_is_remote(instance.get())) {
        g_application_activate(instance.get());
        // The request is only queued: it must leave before the process ends.
        if (GDBusConnection* bus = g_application_get_dbus_connection(instance.get()))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        return false;
    }
    anotherStartAction = std::move(onAnotherStart);
    g_signal_connect(instance.get(), "activate", G_CALLBACK(OnActivate), nullptr);
    return true;
}

} // namespace platform
