// Session lock through the desktop's screen saver or the login manager, over D-Bus, and the
// screen lockers' state, which the input block follows.
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <memory>
#include <vector>

namespace platform {
namespace {

struct LockService {
    GBusType bus;
    const char* name;
    const char* path;
    const char* interface;
    // Cinnamon's Lock takes a message for the lock screen.
    bool lockTakesMessage;
    // A screen saver tells whether it holds the session (GetActive, ActiveChanged); the login
    // manager leaves the locking to one.
    bool reportsActive;
    // MATE's and XFCE's lockers never answer a Lock call: whether they locked is asked after it.
    bool lockAnswers;
};

// In the order they are asked; the login manager locks the session that calls it ("auto").
const LockService kLockServices[] = {
    {G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     "org.freedesktop.ScreenSaver", false, true, true},
    {G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
     false, true, true},
    {G_BUS_TYPE_SESSION, "org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver",
     false, true, false},
    {G_BUS_TYPE_SESSION, "org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver",
     false, true, false},
    {G_BUS_TYPE_SESSION, "org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver",
     "org.cinnamon.ScreenSaver", true, true, true},
    {G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
     "org.freedesktop.login1.Session", false, false, true},
};

// A service may take a moment to put up its lock screen.
constexpr int kLockTimeoutMs = 5000;

// Whether the screen saver holds the session; false when it does not answer in time.
bool AskActive(GDBusConnection* bus, const LockService& service,
               int timeoutMs = kBusQueryTimeoutMs) {
    Reply reply(g_dbus_connection_call_sync(
        bus, service.name, service.path, service.interface, "GetActive", nullptr,
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr));
    gboolean active = FALSE;
    if (reply != nullptr)
        g_variant_get(reply.get(), "(b)", &active);
    return active;
}

// The screen savers' state as they report it, watched from the first question on (GUI thread).
// While one holds the session, the input block stands aside.
class LockerWatch {
public:
    LockerWatch() : bus(OpenBus(G_BUS_TYPE_SESSION)) {
        if (bus == nullptr)
            return;
        for (const LockService& service : kLockServices) {
            if (service.bus != G_BUS_TYPE_SESSION || !service.reportsActive)
                continue;
            auto locker = std::make_unique<Locker>(Locker{&service});
            // Listening first, so that no change goes unheard.
            locker->subscription = g_dbus_connection_signal_subscribe(
                bus.get(), service.name, service.interface, "ActiveChanged", service.path, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, OnActiveChanged, locker.get(), nullptr);
            // A locker that goes while it holds the session holds it no more.
            locker->nameWatch = g_bus_watch_name_on_connection(
                bus.get(), service.name, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, OnVanished,
                locker.get(), nullptr);
            locker->active = HasOwner(bus.get(), service.name) && AskActive(bus.get(), service);
            lockers.push_back(std::move(locker));
        }
    }

    ~LockerWatch() {
        for (const auto& locker : lockers) {
            g_dbus_connection_signal_unsubscribe(bus.get(), locker->subscription);
            g_bus_unwatch_name(locker->nameWatch);
        }
    }

    LockerWatch(const LockerWatch&) = delete;
    LockerWatch& operator=(const LockerWatch&) = delete;

    bool Locked() const {
        for (const auto& locker : lockers) {
            if (locker->active)
                return true;
        }
        return false;
    }

    // Asks the service at once, as its signal may still be on its way.
    void Refresh(const LockService& service) {
        for (const auto& locker : lockers) {
            if (locker->service == &service)
                SetActive(*locker, AskActive(bus.get(), service));
        }
    }

private:
    struct Locker {
        const LockService* service;
        bool active = false;
        guint subscription = 0;
        guint nameWatch = 0;
    };

    static void SetActive(Locker& locker, bool active) {
        locker.active = active;
        // The locker needs the keyboard and the pointer for its password box.
        if (active)
            BlockInput(false);
    }

    static void OnActiveChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean active = FALSE;
        g_variant_get(parameters, "(b)", &active);
        SetActive(*static_cast<Locker*>(data), active);
    }

    static void OnVanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<Locker*>(data)->active = false;
    }

    BusConnection bus;
    std::vector<std::unique_ptr<Locker>> lockers;
};

LockerWatch& Lockers() {
    static LockerWatch watch;
    return watch;
}

// Each bus is opened once, when a service on it is first asked about.
class LockServiceFinder {
public:
    GDBusConnection* Answering(const LockService& service) {
        BusConnection& bus = service.bus == G_BUS_TYPE_SYSTEM ? systemBus : sessionBus;
        bool& tried = service.bus == G_BUS_TYPE_SYSTEM ? systemTried : sessionTried;
        if (!tried) {
            tried = true;
            bus = OpenBus(service.bus);
        }
        return bus != nullptr && HasOwner(bus.get(), service.name) ? bus.get() : nullptr;
    }

private:
    BusConnection sessionBus;
    BusConnection systemBus;
    bool sessionTried = false;
    bool systemTried = false;
};

// Whether the service locked the session.
bool AskToLock(GDBusConnection* bus, const LockService& service) {
    if (!service.lockAnswers) {
        // The locker deals with its messages in turn: the question comes after the lock.
        std::unique_ptr<GDBusMessage, decltype(&g_object_unref)> call(
            g_dbus_message_new_method_call(service.name, service.path, service.interface, "Lock"),
            g_object_unref);
        g_dbus_message_set_flags(
            call.get(), static_cast<GDBusMessageFlags>(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED |
                                                       G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
        return g_dbus_connection_send_message(bus, call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                              nullptr, nullptr) &&
               AskActive(bus, service, kLockTimeoutMs);
    }
    Reply reply(g_dbus_connection_call_sync(
        bus, service.name, service.path, service.interface, "Lock",
        service.lockTakesMessage ? g_variant_new("(s)", "") : nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kLockTimeoutMs, nullptr, nullptr));
    return reply != nullptr;
}

// Asks the services in order; one that answers but refuses leaves it to the next.
bool LockSession() {
    // A screen locker needs the keyboard and pointer grabs for itself and cannot lock while an
    // input block holds them; once it holds the session, the block stands aside.
    BlockInput(false);
    LockServiceFinder finder;
    for (const LockService& service : kLockServices) {
        GDBusConnection* bus = finder.Answering(service);
        if (bus != nullptr && AskToLock(bus, service)) {
            Lockers().Refresh(service);
            return true;
        }
    }
    return false;
}

} // namespace

bool IsSessionLocked() { return Lockers().Locked(); }

LockWorkStationFn FindLockWorkStation() {
    LockServiceFinder finder;
    for (const LockService& service : kLockServices) {
        if (finder.Answering(service) != nullptr)
            return &LockSession;
    }
    return nullptr;
}

} // namespace platform
