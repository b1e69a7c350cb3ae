// Keyboard and mouse block: active grabs of the keyboard and the pointer on the root window, held
// by a thread with an X connection of its own, so that the block holds and can be lifted
// whatever the GUI thread is doing. The thread sleeps without a timeout while nothing is blocked.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <glib.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Between two attempts at a grab that another client holds (an open menu, say).
constexpr Milliseconds kGrabRetryInterval{100};
// How long the GUI thread waits for the input thread to carry out a request.
constexpr Milliseconds kRequestTimeout{2000};
// The most time between two checks that the GUI thread's main loop still turns.
constexpr Milliseconds kLongestHeartbeatInterval{1000};

std::atomic<Milliseconds::rep> stallLimit{10000};

// The last moment the GUI thread was seen turning its main loop, and whether a heartbeat sent
// to that loop is still waiting to be run. Static, so that a heartbeat that runs late never
// touches a blocker that is gone.
std::atomic<Clock::rep> lastMainLoopTurn{0};
std::atomic<bool> heartbeatPending{false};

void NoteMainLoopTurn() {
    lastMainLoopTurn = Clock::now().time_since_epoch().count();
}

Clock::time_point LastMainLoopTurn() {
    return Clock::time_point(Clock::duration(lastMainLoopTurn.load()));
}

gboolean OnHeartbeat(gpointer) {
    NoteMainLoopTurn();
    heartbeatPending = false;
    return G_SOURCE_REMOVE;
}

// Asks the GUI thread's main loop (GLib's default context, the toolkit's) to answer.
void SendHeartbeat() {
    heartbeatPending = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, OnHeartbeat, nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor() {
        if (descriptor >= 0)
            close(descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return descriptor; }

private:
    int descriptor;
};

class InputBlocker {
public:
    explicit InputBlocker(DisplayConnection connection)
        : display(std::move(connection)), wakeup(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          thread(&InputBlocker::Run, this) {}

    ~InputBlocker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quitRequested = true;
        }
        Wake();
        thread.join();
    }

    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

    // Called on the GUI thread; true when, afterwards, both grabs are held (block) or released.
    bool Request(bool block) {
        if (block)
            NoteMainLoopTurn();
        std::unique_lock<std::mutex> lock(mutex);
        uint64_t serial = ++requestSerial;
        requestedBlock = block;
        lock.unlock();
        Wake();
        lock.lock();
        if (!answered.wait_for(lock, kRequestTimeout, [&] { return answeredSerial >= serial; }))
            return false;
        return answer;
    }

private:
    void Wake() {
        uint64_t one = 1;
        ssize_t written = write(wakeup.Get(), &one, sizeof one);
        (void)written; // a full counter still wakes the thread
    }

    void Run() {
        uint64_t handledSerial = 0;
        for (;;) {
            bool quit = false;
            bool haveRequest = false;
            bool block = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                quit = quitRequested;
                if (requestSerial != handledSerial) {
                    haveRequest = true;
                    handledSerial = requestSerial;
                    block = requestedBlock;
                }
            }
            if (quit) {
                Release();
                return;
            }
            if (haveRequest) {
                bool result = block ? Block() : Release();
                std::lock_guard<std::mutex> lock(mutex);
                answeredSerial = handledSerial;
                answer = result;
                answered.notify_all();
            }
            if (blocking)
                KeepBlocking();
            // Last before sleeping: the round trips above may have queued events.
            ReadEvents();
            WaitForWork();
        }
    }

    bool Block() {
        blocking = true;
        TryGrabs();
        return keyboardHeld && pointerHeld;
    }

    // Both grabs go in one write, so the server lets go of keyboard and pointer together.
    bool Release() {
        blocking = false;
        keyboardHeld = false;
        pointerHeld = false;
        XUngrabKeyboard(display.get(), CurrentTime);
        XUngrabPointer(display.get(), CurrentTime);
        XSync(display.get(), False);
        return true;
    }

    void TryGrabs() {
        Window root = DefaultRootWindow(display.get());
        if (!keyboardHeld)
            keyboardHeld = XGrabKeyboard(display.get(), root, False, GrabModeAsync, GrabModeAsync,
                                         CurrentTime) == GrabSuccess;
        // No pointer events are selected: clicks and wheel turns go nowhere while blocked.
        if (!pointerHeld)
            pointerHeld = XGrabPointer(display.get(), root, False, 0, GrabModeAsync, GrabModeAsync,
                                       None, None, CurrentTime) == GrabSuccess;
        nextGrabAttempt = Clock::now() + kGrabRetryInterval;
    }

    void KeepBlocking() {
        Clock::time_point now = Clock::now();
        if (now - LastMainLoopTurn() >= StallLimit()) {
            // The GUI thread hangs: nobody would ever lift the block.
            Release();
            return;
        }
        if (!(keyboardHeld && pointerHeld) && now >= nextGrabAttempt)
            TryGrabs();
        if (now >= nextHeartbeat) {
            if (!heartbeatPending)
                SendHeartbeat();
            nextHeartbeat = now + HeartbeatInterval();
        }
    }

    // While blocked, the grabs send every key to this connection.
    void ReadEvents() {
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type == KeyPress && blocking && IsCtrlAltDelete(event.xkey))
                Release();
            else if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
        }
    }

    bool IsCtrlAltDelete(XKeyEvent& key) {
        KeySym symbol = XLookupKeysym(&key, 0);
        if (symbol != XK_Delete && symbol != XK_KP_Delete)
            return false;
        unsigned altMask = XkbKeysymToModifiers(display.get(), XK_Alt_L) |
                           XkbKeysymToModifiers(display.get(), XK_Alt_R);
        if (altMask == 0)
            altMask = Mod1Mask;
        return (key.state & ControlMask) != 0 && (key.state & altMask) != 0;
    }

    void WaitForWork() {
        int timeout = -1;
        if (blocking) {
            Clock::time_point now = Clock::now();
            Clock::time_point deadline = std::min(LastMainLoopTurn() + StallLimit(), nextHeartbeat);
            if (!(keyboardHeld && pointerHeld))
                deadline = std::min(deadline, nextGrabAttempt);
            auto wait = std::chrono::ceil<Milliseconds>(deadline - now).count();
            timeout = static_cast<int>(std::clamp<Milliseconds::rep>(wait, 0, 60000));
        }
        pollfd watched[] = {{ConnectionNumber(display.get()), POLLIN, 0},
                            {wakeup.Get(), POLLIN, 0}};
        if (poll(watched, 2, timeout) > 0 && (watched[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            ssize_t got = read(wakeup.Get(), &count, sizeof count);
            (void)got; // only the wake-up matters
        }
    }

    static Milliseconds StallLimit() { return Milliseconds(stallLimit.load()); }

    static Milliseconds HeartbeatInterval() {
        return std::min(kLongestHeartbeatInterval, StallLimit() / 4);
    }

    DisplayConnection display;
    FileDescriptor wakeup;

    std::mutex mutex;
    std::condition_variable answered;
    // Guarded by mutex.
    uint64_t requestSerial = 0;
    uint64_t answeredSerial = 0;
    bool requestedBlock = false;
    bool answer = false;
    bool quitRequested = false;

    // The input thread's own.
    bool blocking = false;
    bool keyboardHeld = false;
    bool pointerHeld = false;
    Clock::time_point nextGrabAttempt;
    Clock::time_point nextHeartbeat;

    std::thread thread; // last: it starts running in the constructor
};

std::unique_ptr<InputBlocker> blocker;

} // namespace

void SetMainLoopStallLimit(unsigned milliseconds) {
    stallLimit = milliseconds;
}

// The grabs hold only the X server, which in a Wayland session serves few of the user's programs.
bool IsInputBlockAvailable() { return !IsWaylandSession(); }

bool BlockInput(bool block) {
    // The lock keeps the user out by itself, and a block would take from the locker the input
    // that its password box needs: the renewals leave it alone until it lets go.
    if (block && IsSessionLocked())
        block = false;
    if (blocker == nullptr) {
        if (!block)
            return true;
        // The toolkit's server, through a connection of the input thread's own.
        Display* toolkitDisplay = ToolkitDisplay();
        DisplayConnection connection(
            XOpenDisplay(toolkitDisplay != nullptr ? XDisplayString(toolkitDisplay) : nullptr));
        if (connection == nullptr) {
            SetLastError(1);
            return false;
        }
        blocker = std::make_unique<InputBlocker>(std::move(connection));
    }
    if (blocker->Request(block))
        return true;
    SetLastError(1);
    return false;
}

} // namespace platform
