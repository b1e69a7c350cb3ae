// The desktops' do-not-disturb switches, each read where its desktop keeps it and followed as it
// changes: the notification service's own (KDE Plasma's Inhibited, dunst's paused, on the service
// that holds org.freedesktop.Notifications), XFCE's xfce4-notifyd /do-not-disturb in xfconf, and
// GNOME's show-banners setting. Every question on the session bus is asynchronous, on a connection
// of its own, answered on the GUI thread's main loop; none starts a service.
#include "platform/linux/LinuxPlatform.h"

#include <gio/gio.h>
#include <string>

namespace platform {
namespace {

// The same text serves twice: as the bus name that is watched and asked, and, under
// kNotificationsInterface, as the interface whose Inhibited property is read. Dunst's property
// sits on another interface of the same object path.
constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
constexpr const char* kDunstInterface = "org.dunstproject.cmd0";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

constexpr const char* kXfconfName = "org.xfce.Xfconf";
constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
constexpr const char* kXfconfInterface = "org.xfce.Xfconf";
constexpr const char* kXfceNotifydChannel = "xfce4-notifyd";
constexpr const char* kXfceDoNotDisturb = "/do-not-disturb";

constexpr const char* kGnomeNotificationsSchema = "org.gnome.desktop.notifications";
// WatchGnome spells this key out again in its "changed::show-banners" signal, so the two have to
// change together.
constexpr const char* kGnomeShowBanners = "show-banners";

// A boolean inside a variant ("v" around "b"); false for anything else.
bool BooleanIn(GVariant* value) {
    // The variant is unwrapped by recursion, because callers hand over different depths: the child
    // of a "(v)" reply is still wrapped, while g_variant_lookup_value has already taken the
    // wrapping off. A bare boolean and one inside any number of variants give the same result.
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        const bool on = BooleanIn(inner);
        g_variant_unref(inner);
        return on;
    }
    return value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value);
}

// Start reads GNOME's setting at once and opens the bus connection; OnConnected then leads to
// Listen, whose name watches send the questions as the services appear. Answers and change signals
// write one flag for each desktop, and Tell combines the flags. The callbacks hold a bare pointer
// to this object, so the destructor has to detach or cancel each of them.
class DoNotDisturb final : public BusinessSource {
public:
    DoNotDisturb() = default;

    ~DoNotDisturb() override {
        // The id is zero once the timer has fired, so a source that no longer exists is not
        // removed here.
        if (answerLimit != 0)
            g_source_remove(answerLimit);
        if (gnomeSettings != nullptr) {
            g_signal_handlers_disconnect_by_data(gnomeSettings, this);
            g_object_unref(gnomeSettings);
        }
        // Calls still in flight find their owner gone (see Finished).
        g_cancellable_cancel(calls);
        g_object_unref(calls);
        // Without a connection Listen never ran, so there are no subscriptions or watches to undo.
        if (bus == nullptr)
            return;
        for (guint subscription : {notificationsChanged, xfconfChanged, xfconfRemoved})
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        for (guint watch : {notificationsWatch, xfconfWatch})
            g_bus_unwatch_name(watch);
        // Closing is possible because the connection is this object's own and not the process's
        // shared one. With no callback given, nothing waits for the close to finish.
        g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
        g_object_unref(bus);
    }

    DoNotDisturb(const DoNotDisturb&) = delete;
    DoNotDisturb& operator=(const DoNotDisturb&) = delete;

    // To be called once, after construction. GNOME's setting does not need the bus connection made
    // here, so it is followed even if no session bus address is found; awaited then stays 0 and
    // Tell counts this source as settled from the start.
    void Start() {
        WatchGnome();
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address == nullptr)
            return;
        ++awaited;
        // A connection made from an address is private, unlike the shared one of g_bus_get. The
        // message bus flag makes GDBus register with the bus daemon, which the name watches and
        // calls depend on.
        g_dbus_connection_new_for_address(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, calls, OnConnected, this);
        g_free(address);
        answerLimit = g_timeout_add(kBusinessAnswerMs, OnAnswerLimit, this);
    }

    // Merges into what other sources have already put in the state: settled is only ever taken
    // away and doNotDisturb only ever added. With awaited at 2 the state is unsettled; once the
    // time is up it is settled with whatever flags are known by then.
    void Tell(BusyState& state) const override {
        state.settled = state.settled && (awaited == 0 || timeUp);
        state.doNotDisturb =
            state.doNotDisturb || kdeInhibited || dunstPaused || xfceDoNotDisturb || gnomeNoBanners;
    }

private:
    // A watched name's first answer (its owner, or none) is awaited once.
    struct NameWatch {
        // The watch callbacks run again whenever the service comes or goes, but Listen counted
        // each name only once, so later calls must not lower awaited again.
        bool firstAnswerAwaited = true;
    };

    // The schema is looked up first because GSettings aborts the program when asked for a schema
    // or key that is not installed. Where either is missing, gnomeSettings stays null and
    // gnomeNoBanners false.
    void WatchGnome() {
        GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            schemas != nullptr
                ? g_settings_schema_source_lookup(schemas, kGnomeNotificationsSchema, TRUE)
                : nullptr;
        if (schema == nullptr)
            return;
        if (g_settings_schema_has_key(schema, kGnomeShowBanners)) {
            gnomeSettings = g_settings_new_full(schema, nullptr, nullptr);
            g_signal_connect(gnomeSettings, "changed::show-banners", G_CALLBACK(OnGnomeChanged),
                             this);
            // The first read comes after the signal is connected, since GSettings promises change
            // signals only for a key that has been read while a handler was connected.
            OnGnomeChanged(gnomeSettings, kGnomeShowBanners, this);
        }
        g_settings_schema_unref(schema);
    }

    // The setting says that banners are shown, so its value is turned round: show-banners false
    // means do not disturb.
    static void OnGnomeChanged(GSettings* settings, const gchar*, gpointer data) {
        static_cast<DoNotDisturb*>(data)->gnomeNoBanners =
            !g_settings_get_boolean(settings, kGnomeShowBanners);
    }

    static void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        // On cancellation the object behind data has been destroyed, so this test has to come
        // before data is used. Any other failure leaves the object alive and has to be counted as
        // an answer.
        if (Cancelled(error))
            return;
        auto& source = *static_cast<DoNotDisturb*>(data);
        --source.awaited;
        if (connection == nullptr)
            return;
        // The reference returned by the finish call is kept here and let go in the destructor.
        source.bus = connection;
        source.Listen();
    }

    // Needs bus to be set. The properties subscription has no filter on its first argument, the
    // interface, because two interfaces matter; the xfconf ones filter on the channel there, so
    // other channels' changes do not arrive.
    void Listen() {
        // Listening first, so that no change goes unheard.
        notificationsChanged = g_dbus_connection_signal_subscribe(
            bus, kNotificationsName, kPropertiesInterface, "PropertiesChanged", kNotificationsPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnNotificationsChanged, this, nullptr);
        xfconfChanged = g_dbus_connection_signal_subscribe(
            bus, kXfconfName, kXfconfInterface, "PropertyChanged", kXfconfPath, kXfceNotifydChannel,
            G_DBUS_SIGNAL_FLAGS_NONE, OnXfconfChanged, this, nullptr);
        xfconfRemoved = g_dbus_connection_signal_subscribe(
            bus, kXfconfName, kXfconfInterface, "PropertyRemoved", kXfconfPath, kXfceNotifydChannel,
            G_DBUS_SIGNAL_FLAGS_NONE, OnXfconfChanged, this, nullptr);
        // One answer for each of the two names. If only the notification service is running, the
        // count goes from 2 to 4 with its two questions, to 3 as its name is ticked off, to 2 as
        // xfconf is found absent, and to 0 with the two replies.
        awaited += 2;
        notificationsWatch = g_bus_watch_name_on_connection(
            bus, kNotificationsName, G_BUS_NAME_WATCHER_FLAGS_NONE, OnNotificationsAppeared,
            OnNotificationsVanished, this, nullptr);
        xfconfWatch =
            g_bus_watch_name_on_connection(bus, kXfconfName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           OnXfconfAppeared, OnXfconfVanished, this, nullptr);
    }

    void NameAnswered(NameWatch& watch) {
        if (watch.firstAnswerAwaited) {
            watch.firstAnswerAwaited = false;
            --awaited;
        }
    }

    // The reply of an asynchronous call, or null; null too when its owner has gone, which the
    // caller must then not touch.
    static GVariant* Finished(GObject* connection, GAsyncResult* result, bool& ownerGone) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
        ownerGone = Cancelled(error);
        return reply;
    }

    // Takes over the error and frees it, so the caller must not use it afterwards. A null error
    // counts as not cancelled.
    static bool Cancelled(GError* error) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error != nullptr)
            g_error_free(error);
        return cancelled;
    }

    // Raises awaited by one, which the callback has to lower again through TakeAnswer unless the
    // owner has gone. The parameters come as a floating GVariant, which the call takes over. A
    // reply of any type but "(v)" is turned into an error, so a reply that is not null has a first
    // child to read.
    void Ask(const char* name, const char* path, const char* interface, const char* method,
             GVariant* parameters, GAsyncReadyCallback answered) {
        ++awaited;
        g_dbus_connection_call(bus, name, path, interface, method, parameters,
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               static_cast<int>(kBusinessAnswerMs), calls, answered, this);
    }

    // --- The notification service ---

    static void OnNotificationsAppeared(GDBusConnection*, const gchar*, const gchar*,
                                        gpointer data) {
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.AskNotificationService();
        source.NameAnswered(source.notificationsName);
    }

    // Both questions go to whichever service holds the name, as the code does not find out which
    // one it is. A service without the property answers with an error, which leaves that flag
    // false.
    void AskNotificationService() {
        Ask(kNotificationsName, kNotificationsPath, kPropertiesInterface, "Get",
            g_variant_new("(ss)", kNotificationsInterface, "Inhibited"), OnInhibitedAnswer);
        Ask(kNotificationsName, kNotificationsPath, kPropertiesInterface, "Get",
            g_variant_new("(ss)", kDunstInterface, "paused"), OnPausedAnswer);
    }

    // Also called at the start when nobody holds the name, which counts as its first answer. The
    // flags are cleared because a state told by a service that has gone would otherwise stay on
    // for good.
    static void OnNotificationsVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.kdeInhibited = false;
        source.dunstPaused = false;
        source.NameAnswered(source.notificationsName);
    }

    static void OnInhibitedAnswer(GObject* connection, GAsyncResult* result, gpointer data) {
        bool ownerGone = false;
        GVariant* reply = Finished(connection, result, ownerGone);
        if (ownerGone)
            return;
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.kdeInhibited = source.TakeAnswer(reply);
    }

    static void OnPausedAnswer(GObject* connection, GAsyncResult* result, gpointer data) {
        bool ownerGone = false;
        GVariant* reply = Finished(connection, result, ownerGone);
        if (ownerGone)
            return;
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.dunstPaused = source.TakeAnswer(reply);
    }

    // The boolean of a "(v)" reply (false for an error: no such property), the reply let go.
    bool TakeAnswer(GVariant* reply) {
        --awaited;
        if (reply == nullptr)
            return false;
        GVariant* value = g_variant_get_child_value(reply, 0);
        const bool on = BooleanIn(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return on;
    }

    static void OnNotificationsChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* parameters, gpointer data) {
        // g_variant_get needs parameters that match its format string, so a signal of another
        // shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        auto& source = *static_cast<DoNotDisturb*>(data);
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        GVariant* invalidated = nullptr;
        // The interface name is borrowed from parameters, while the two containers come with
        // references of their own, which are released at the end.
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, &invalidated);
        const bool kde = g_strcmp0(interface, kNotificationsInterface) == 0;
        const bool dunst = g_strcmp0(interface, kDunstInterface) == 0;
        const char* property = kde ? "Inhibited" : "paused";
        if (kde || dunst) {
            bool& flag = kde ? source.kdeInhibited : source.dunstPaused;
            if (GVariant* value = g_variant_lookup_value(changed, property, nullptr)) {
                flag = BooleanIn(value);
                g_variant_unref(value);
            }
            // An invalidated property is named without its new value, so it has to be asked for
            // again. The array holds borrowed strings, which is why only the array itself is
            // freed, and before invalidated is let go.
            const gchar** names = g_variant_get_strv(invalidated, nullptr);
            for (const gchar** name = names; *name != nullptr; ++name)
                if (g_strcmp0(*name, property) == 0)
                    source.AskNotificationService();
            g_free(names);
        }
        g_variant_unref(changed);
        g_variant_unref(invalidated);
    }

    // --- XFCE's settings store ---

    static void OnXfconfAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.Ask(kXfconfName, kXfconfPath, kXfconfInterface, "GetProperty",
                   g_variant_new("(ss)", kXfceNotifydChannel, kXfceDoNotDisturb), OnXfconfAnswer);
        source.NameAnswered(source.xfconfName);
    }

    static void OnXfconfVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.xfceDoNotDisturb = false;
        source.NameAnswered(source.xfconfName);
    }

    static void OnXfconfAnswer(GObject* connection, GAsyncResult* result, gpointer data) {
        bool ownerGone = false;
        GVariant* reply = Finished(connection, result, ownerGone);
        if (ownerGone)
            return;
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.xfceDoNotDisturb = source.TakeAnswer(reply);
    }

    // PropertyChanged (channel, property, value) and PropertyRemoved (channel, property).
    static void OnXfconfChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters, gpointer data) {
        if (g_variant_n_children(parameters) < 2)
            return;
        const gchar* property = nullptr;
        g_variant_get_child(parameters, 1, "&s", &property);
        if (g_strcmp0(property, kXfceDoNotDisturb) != 0)
            return;
        auto& source = *static_cast<DoNotDisturb*>(data);
        // Removal means the property is back to unset, which counts as off. Only a PropertyChanged
        // with its third argument, the value, can turn the flag on again.
        source.xfceDoNotDisturb = false;
        if (g_strcmp0(signal, "PropertyChanged") == 0 && g_variant_n_children(parameters) == 3) {
            GVariant* value = g_variant_get_child_value(parameters, 2);
            source.xfceDoNotDisturb = BooleanIn(value);
            g_variant_unref(value);
        }
    }

    // From here on Tell reports settled even while answers are missing, and timeUp is never reset,
    // so later questions do not unsettle it. Late answers still update the flags.
    static gboolean OnAnswerLimit(gpointer data) {
        auto& source = *static_cast<DoNotDisturb*>(data);
        source.answerLimit = 0;
        source.timeUp = true;
        return G_SOURCE_REMOVE;
    }

    GSettings* gnomeSettings = nullptr;
    bool gnomeNoBanners = false;
    // Shared by the connection attempt and every call, so that one cancel in the destructor
    // reaches them all.
    GCancellable* calls = g_cancellable_new();
    // Null until OnConnected succeeds; Listen and Ask use it without a test.
    GDBusConnection* bus = nullptr;
    guint notificationsChanged = 0;
    guint xfconfChanged = 0;
    guint xfconfRemoved = 0;
    guint notificationsWatch = 0;
    guint xfconfWatch = 0;
    NameWatch notificationsName;
    NameWatch xfconfName;
    bool kdeInhibited = false;
    bool dunstPaused = false;
    bool xfceDoNotDisturb = false;
    // First answers still awaited, and whether their time is up.
    int awaited = 0;
    bool timeUp = false;
    guint answerLimit = 0;
};

} // namespace

std::unique_ptr<BusinessSource> ListenToDoNotDisturb() {
    auto source = std::make_unique<DoNotDisturb>();
    // Start hands the object's address to callbacks, so the object has to be at its final place by
    // then. It lives on the heap, and passing the unique_ptr on does not move it.
    source->Start();
    return source;
}

} // namespace platform
