// Session lock through the desktop's screen saver or the login manager, over D-Bus, and the
// screen lockers' state, which the input block follows.
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <iterator>
#include <memory>
#include <string>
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

// Asks whether the screen saver holds the session; `done` gets false when it does not answer in
// time.
[[nodiscard]] PendingCall AskActive(GDBusConnection* bus, const LockService& service, int timeoutMs,
                                    std::function<void(bool)> done) {
    return CallAsync(bus, service.name, service.path, service.interface, "GetActive", nullptr,
                     G_VARIANT_TYPE("(b)"), timeoutMs,
                     [done = std::move(done)](Reply reply, const GError*) {
                         gboolean active = FALSE;
                         if (reply != nullptr)
                             g_variant_get(reply.get(), "(b)", &active);
                         done(active != FALSE);
                     });
}

// The two buses of the services, opened for one request (the bus daemons take a connection at
// once); null where there is no bus.
struct LockBuses {
    BusConnection session = OpenBus(G_BUS_TYPE_SESSION);
    BusConnection system = OpenBus(G_BUS_TYPE_SYSTEM);
    GDBusConnection* Of(const LockService& service) const {
        return service.bus == G_BUS_TYPE_SYSTEM ? system.get() : session.get();
    }
};

// The screen savers' state as they report it, watched from start-up on (GUI thread). While one
// holds the session, the input block stands aside.
class LockerWatch {
public:
    LockerWatch() : connection(OpenBus(G_BUS_TYPE_SESSION)) {
        GDBusConnection* bus = connection.get();
        if (bus == nullptr)
            return;
        for (const LockService& service : kLockServices) {
            if (service.bus != G_BUS_TYPE_SESSION || !service.reportsActive)
                continue;
            auto locker = std::make_unique<Locker>();
            locker->watch = this;
            locker->bus = bus;
            locker->service = &service;
            // Listening first, so that no change goes unheard.
            locker->subscription = g_dbus_connection_signal_subscribe(
                bus, service.name, service.interface, "ActiveChanged", service.path, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, OnActiveChanged, locker.get(), nullptr);
            // A locker that comes is asked at once; one that goes while it holds the session
            // holds it no more.
            locker->nameWatch =
                g_bus_watch_name_on_connection(bus, service.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               OnAppeared, OnVanished, locker.get(), nullptr);
            lockers.push_back(std::move(locker));
        }
    }

    ~LockerWatch() {
        for (const auto& locker : lockers) {
            g_dbus_connection_signal_unsubscribe(connection.get(), locker->subscription);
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
                Ask(*locker);
        }
    }

private:
    struct Locker {
        LockerWatch* watch = nullptr;
        GDBusConnection* bus = nullptr;
        const LockService* service = nullptr;
        // The program behind the name; one may own several of the names and tell its state
        // under one of them alone.
        std::string owner;
        bool active = false;
        guint subscription = 0;
        guint nameWatch = 0;
        PendingCall question;
    };

    static void Ask(Locker& locker) {
        locker.question = AskActive(locker.bus, *locker.service, kBusQueryTimeoutMs,
                                    [&locker](bool active) { SetActive(locker, active); });
    }

    static void SetActive(Locker& locker, bool active) {
        locker.active = active;
        // The locker needs the keyboard and the pointer for its password box.
        if (active)
            BlockInput(false);
    }

    static void OnActiveChanged(GDBusConnection*, const gchar* sender, const gchar*,
                                const gchar*, const gchar*, GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean active = FALSE;
        g_variant_get(parameters, "(b)", &active);
        // Every name of the program that sent it; the signal is newer than an answer still to
        // come.
        for (const auto& locker : static_cast<Locker*>(data)->watch->lockers) {
            if (locker->owner == sender) {
                locker->question.Cancel();
                SetActive(*locker, active);
            }
        }
    }

    static void OnAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        auto& locker = *static_cast<Locker*>(data);
        locker.owner = owner;
        Ask(locker);
    }

    static void OnVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto& locker = *static_cast<Locker*>(data);
        locker.question.Cancel();
        locker.owner.clear();
        locker.active = false;
    }

    BusConnection connection;
    std::vector<std::unique_ptr<Locker>> lockers;
};

LockerWatch& Lockers() {
    static LockerWatch watch;
    return watch;
}

// Asks one service to lock; `done` gets whether it locked.
[[nodiscard]] PendingCall AskToLock(GDBusConnection* bus, const LockService& service,
                                    std::function<void(bool)> done) {
    if (!service.lockAnswers) {
        // The locker deals with its messages in turn: the question comes after the lock.
        std::unique_ptr<GDBusMessage, decltype(&g_object_unref)> call(
            g_dbus_message_new_method_call(service.name, service.path, service.interface, "Lock"),
            g_object_unref);
        g_dbus_message_set_flags(
            call.get(), static_cast<GDBusMessageFlags>(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED |
                                                       G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
        if (!g_dbus_connection_send_message(bus, call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                            nullptr, nullptr)) {
            RunFromMainLoop([done = std::move(done)] { done(false); });
            return {};
        }
        return AskActive(bus, service, kLockTimeoutMs, std::move(done));
    }
    return CallAsync(
        bus, service.name, service.path, service.interface, "Lock",
        service.lockTakesMessage ? g_variant_new("(s)", "") : nullptr, nullptr, kLockTimeoutMs,
        [done = std::move(done)](Reply reply, const GError*) { done(reply != nullptr); });
}

// One request to lock the session: the services are asked in order, and one that is not there,
// refuses or does not answer in time leaves it to the next.
class LockRequest {
public:
    explicit LockRequest(std::function<void(bool)> done) : done(std::move(done)) {}

    // false when there is no bus to ask.
    bool Start() {
        const bool anyBus = buses.session != nullptr || buses.system != nullptr;
        if (anyBus)
            AskNext();
        return anyBus;
    }

private:
    void AskNext() {
        while (next < std::size(kLockServices) && buses.Of(kLockServices[next]) == nullptr)
            ++next;
        if (next == std::size(kLockServices)) {
            Finish(false);
            return;
        }
        const LockService& service = kLockServices[next++];
        call = AskHasOwner(buses.Of(service), service.name, [this, &service](bool owned) {
            if (!owned) {
                AskNext();
                return;
            }
            call = AskToLock(buses.Of(service), service, [this, &service](bool locked) {
                if (!locked) {
                    AskNext();
                    return;
                }
                Lockers().Refresh(service);
                Finish(true);
            });
        });
    }

    void Finish(bool locked) {
        if (done)
            RunFromMainLoop([done = std::move(done), locked] { done(locked); });
        done = nullptr;
    }

    LockBuses buses;
    std::function<void(bool)> done;
    size_t next = 0;
    PendingCall call;
};

// The request under way; a new one takes its place.
std::unique_ptr<LockRequest> lockRequest;

bool LockSession() {
    return RequestSessionLock(nullptr);
}

// Whether any of the services is there, asked of every bus at once.
class LockServiceProbe {
public:
    explicit LockServiceProbe(std::function<void(LockWorkStationFn)> found)
        : found(std::move(found)) {}

    void Start(std::unique_ptr<LockServiceProbe> self) {
        for (const LockService& service : kLockServices) {
            GDBusConnection* bus = buses.Of(service);
            if (bus == nullptr)
                continue;
            ++unanswered;
            questions.push_back(AskHasOwner(bus, service.name, [this](bool owned) {
                anyOwned = anyOwned || owned;
                if (--unanswered == 0)
                    Finish();
            }));
        }
        keptAlive = std::move(self);
        if (unanswered == 0)
            RunFromMainLoop([this] { Finish(); });
    }

private:
    void Finish() {
        std::function<void(LockWorkStationFn)> tell = std::move(found);
        const bool any = anyOwned;
        // The probe goes after this answer, which runs from one of its own calls.
        RunFromMainLoop([probe = keptAlive.release()] { delete probe; });
        tell(any ? &LockSession : nullptr);
    }

    LockBuses buses;
    std::function<void(LockWorkStationFn)> found;
    std::vector<PendingCall> questions;
    int unanswered = 0;
    bool anyOwned = false;
    std::unique_ptr<LockServiceProbe> keptAlive;
};

} // namespace

bool RequestSessionLock(std::function<void(bool locked)> done) {
    // A screen locker needs the keyboard and pointer grabs for itself and cannot lock while an
    // input block holds them; once it holds the session, the block stands aside.
    BlockInput(false);
    lockRequest = std::make_unique<LockRequest>(std::move(done));
    return lockRequest->Start();
}

bool IsSessionLocked() { return Lockers().Locked(); }

void FindLockWorkStation(std::function<void(LockWorkStationFn)> found) {
    // Once the main loop runs: the first window does not wait for the buses either.
    RunFromMainLoop([found = std::move(found)] {
        // The lockers' state is known by the time a rest blocks input.
        Lockers();
        auto probe = std::make_unique<LockServiceProbe>(found);
        LockServiceProbe* started = probe.get();
        started->Start(std::move(probe));
    });
}

} // namespace platform
