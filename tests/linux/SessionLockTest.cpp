// The session lock against stand-in lock services on two private buses, one of them given to
// the program as the system bus.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"
#include "PrivateBus.h"

// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace test_support;

enum class Bus { Session, System };

// An aggregate whose last member has a default, so an entry that names no kind gets "plain".
struct Service {
    Bus bus;
    const char* name;
    const char* path;
    const char* interface;
    // How its Lock differs: "message" (it takes one), "silent" (it never answers), "hung"
    // (neither Lock nor GetActive is ever answered).
    const char* lockKind = "plain";
};

const Service kFreedesktop{Bus::Session, "org.freedesktop.ScreenSaver",
                           "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"};
const Service kGnome{Bus::Session, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                     "org.gnome.ScreenSaver"};
// The tests expect a lock to succeed with a "silent" service as the one asked, so success cannot
// depend on a reply to Lock.
const Service kMate{Bus::Session, "org.mate.ScreenSaver", "/org/mate/ScreenSaver",
                    "org.mate.ScreenSaver", "silent"};
const Service kXfce{Bus::Session, "org.xfce.ScreenSaver", "/org/xfce/ScreenSaver",
                    "org.xfce.ScreenSaver", "silent"};
const Service kCinnamon{Bus::Session, "org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver",
                        "org.cinnamon.ScreenSaver", "message"};
// The one entry on the system bus; Start picks the bus address from this field.
const Service kLogin{Bus::System, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                     "org.freedesktop.login1.Session"};

// Has the same name, path and interface as kFreedesktop, so it takes that service's place in the
// order of asking.
const Service kHungFreedesktop{Bus::Session, "org.freedesktop.ScreenSaver",
                               "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                               "hung"};

// The lock function as start-up finds it, once the services have answered.
platform::LockWorkStationFn FindLock() {
    // The optional keeps two outcomes apart: empty means the callback has not run, while a held
    // null means it ran and found no lock function.
    std::optional<platform::LockWorkStationFn> found;
    platform::FindLockWorkStation([&](platform::LockWorkStationFn lock) { found = lock; });
    EXPECT_TRUE(TurnMainLoopUntil([&] { return found.has_value(); }));
    return found.value_or(nullptr);
}

// Whether a service locked the session, once the request has ended.
bool Lock() {
    // A request that is turned down at once and one that ends in failure both come back as false;
    // only the second goes through the callback.
    std::optional<bool> locked;
    if (!platform::RequestSessionLock([&](bool done) { locked = done; }))
        return false;
    EXPECT_TRUE(TurnMainLoopUntil([&] { return locked.has_value(); }));
    return locked.value_or(false);
}

class FakeLockService {
public:
    FakeLockService(const std::string& address, const Service& service, bool refuse)
        : process({"/usr/bin/python3", PAUSEWELL_LINUX_TEST_DIR "/fake_lock_service.py", address,
                   service.name, service.path, service.interface, refuse ? "refuse" : "serve",
                   service.lockKind}),
          name(service.name) {
        if (process.ReadLine(Clock::now() + kPatience) != "ready")
            throw std::runtime_error(name + " did not start");
    }
    ChildProcess process;
    std::string name;
};

class SessionLockTest : public ::testing::Test {
protected:
    // The old values are saved before NewBuses overwrites them. An unset variable is kept as
    // nullopt, so that TearDown unsets it again instead of leaving it empty.
    void SetUp() override {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
            const char* old = getenv(name);
            savedEnvironment.emplace_back(name,
                                          old ? std::optional<std::string>(old) : std::nullopt);
        }
        NewBuses();
    }

    // Two empty buses, with no service left on them from before.
    void NewBuses() {
        // Services go before the buses they are connected to.
        services.clear();
        sessionBus = std::make_unique<PrivateBus>();
        systemBus = std::make_unique<PrivateBus>();
        setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus->address.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus->address.c_str(), 1);
    }

    void TearDown() override {
        for (const auto& [name, value] : savedEnvironment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // The returned reference survives later calls: the vector may move its pointers as it grows,
    // but not the services they own.
    FakeLockService& Start(const Service& service, bool refuse = false) {
        const std::string& address =
            service.bus == Bus::System ? systemBus->address : sessionBus->address;
        services.push_back(std::make_unique<FakeLockService>(address, service, refuse));
        return *services.back();
    }

    // The services that were asked to lock, in the order the services were started.
    Strings Asked() {
        Strings asked;
        for (auto& service : services) {
            for (const std::string& line : service->process.LinesSoFar())
                asked.push_back(line);
        }
        return asked;
    }

    // Members are destroyed in reverse order, so the services declared below end before their
    // buses.
    std::unique_ptr<PrivateBus> sessionBus;
    std::unique_ptr<PrivateBus> systemBus;
    std::vector<std::unique_ptr<FakeLockService>> services;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment;
};

TEST_F(SessionLockTest, NoServiceNoFunction) {
    EXPECT_EQ(FindLock(), nullptr);
}

// Each case expects a single line, which also shows that nothing further is asked after a success:
// with kGnome and kLogin running, a line from login1 would fail the comparison.
TEST_F(SessionLockTest, TheFirstServiceThatAnswersLocks) {
    struct Case {
        std::vector<Service> running;
        Strings asked;
    };
    const Case cases[] = {
        {{kLogin}, {"Lock org.freedesktop.login1"}},
        {{kGnome, kLogin}, {"Lock org.gnome.ScreenSaver"}},
        {{kFreedesktop, kGnome, kLogin}, {"Lock org.freedesktop.ScreenSaver"}},
        {{kFreedesktop, kLogin}, {"Lock org.freedesktop.ScreenSaver"}},
        {{kMate, kLogin}, {"Lock org.mate.ScreenSaver"}},
        {{kXfce, kLogin}, {"Lock org.xfce.ScreenSaver"}},
        {{kCinnamon, kLogin}, {"Lock org.cinnamon.ScreenSaver"}},
    };
    for (const Case& c : cases) {
        // Fresh buses for each case keep the previous case's services and their printed lines out
        // of this one.
        NewBuses();
        for (const Service& service : c.running)
            Start(service);
        ASSERT_NE(FindLock(), nullptr);
        EXPECT_TRUE(Asked().empty()) << "looking the function up locks nothing";
        EXPECT_TRUE(Lock());
        EXPECT_EQ(Asked(), c.asked);
    }
}

TEST_F(SessionLockTest, LockingLiftsTheInputBlockSoThatTheLockerCanGrabTheInput) {
    Start(kGnome);
    ASSERT_NE(FindLock(), nullptr);
    // A connection of the test's own, because a grab is refused with AlreadyGrabbed only when
    // another client holds it.
    std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(connection, nullptr);
    Display* display = connection.get();
    auto grabKeyboard = [&] {
        return XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                             GrabModeAsync, CurrentTime);
    };
    ASSERT_TRUE(platform::BlockInput(true));
    EXPECT_EQ(grabKeyboard(), AlreadyGrabbed);
    // No callback and no turn of the main loop before the next grab: the block has to be lifted by
    // the time this call returns.
    EXPECT_TRUE(platform::RequestSessionLock(nullptr));
    EXPECT_EQ(grabKeyboard(), GrabSuccess) << "as the locker would";
    XUngrabKeyboard(display, CurrentTime);
}

// A refusing service still prints the request, so both lines appear although only the second
// service locks.
TEST_F(SessionLockTest, AServiceThatRefusesLeavesItToTheNext) {
    Start(kFreedesktop, true);
    Start(kGnome);
    ASSERT_NE(FindLock(), nullptr);
    EXPECT_TRUE(Lock());
    EXPECT_EQ(Asked(), (Strings{"Lock org.freedesktop.ScreenSaver", "Lock org.gnome.ScreenSaver"}));
}

// A locker that has hung holds nothing up: the request goes out at once, and once the locker's
// time is up the next service locks.
TEST_F(SessionLockTest, AServiceThatNeverAnswersLeavesItToTheNextInItsTime) {
    Start(kHungFreedesktop);
    Start(kGnome);
    ASSERT_NE(FindLock(), nullptr);
    // Taken before the request, so one start time serves both limits: the call returns within 100
    // ms, yet the result comes no sooner than 5 s, after the hung service has been given up.
    const auto asked = Clock::now();
    std::optional<bool> locked;
    ASSERT_TRUE(platform::RequestSessionLock([&](bool done) { locked = done; }));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(100)) << "the request waited";
    ASSERT_TRUE(TurnMainLoopUntil([&] { return locked.has_value(); }));
    EXPECT_TRUE(*locked);
    EXPECT_GE(Clock::now() - asked, std::chrono::seconds(5)) << "the hung locker's time";
    EXPECT_EQ(Asked(), (Strings{"Lock org.freedesktop.ScreenSaver", "Lock org.gnome.ScreenSaver"}));
}

// Five services refuse and only the login manager, started last, accepts, so a successful lock has
// to pass through all six.
TEST_F(SessionLockTest, TheScreenSaversAreAskedBeforeTheLoginManager) {
    for (const Service* service : {&kFreedesktop, &kGnome, &kMate, &kXfce, &kCinnamon})
        Start(*service, true);
    Start(kLogin);
    ASSERT_NE(FindLock(), nullptr);
    EXPECT_TRUE(Lock());
    EXPECT_EQ(Asked(), (Strings{"Lock org.freedesktop.ScreenSaver", "Lock org.gnome.ScreenSaver",
                                "Lock org.mate.ScreenSaver", "Lock org.xfce.ScreenSaver",
                                "Lock org.cinnamon.ScreenSaver", "Lock org.freedesktop.login1"}));
}

TEST_F(SessionLockTest, LockFailsWhenNoServiceLocks) {
    Start(kLogin, true);
    ASSERT_NE(FindLock(), nullptr);
    EXPECT_FALSE(Lock());
    EXPECT_EQ(Asked(), (Strings{"Lock org.freedesktop.login1"}));

    // The function found earlier is not looked up again; the request itself has to report that
    // nobody is left to lock.
    services.clear(); // the service has gone since start-up
    EXPECT_FALSE(Lock());
}

} // namespace
