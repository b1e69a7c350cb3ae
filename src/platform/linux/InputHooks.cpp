// Global input hooks on X11: the XInput 2 raw events of all master devices, selected on the root
// window over an X connection of the hook's own, read where the GLib main loop (the GUI thread)
// finds that connection readable. Raw events reach the root window whatever window has the
// pointer or the focus, and (from XInput 2.1 on) during grabs too. Input comes in streams (a
// pointer move is dozens of events a second), and the first event after a quiet spell is what
// tells that someone is back: it is passed on at once, and then the connection rests for a few
// seconds before the events that came meanwhile are passed on together, with the time of the
// latest of them, so that steady input wakes the program seldom instead of at every event. A
// program that reads what the hooks noted has what came during a rest passed on first
// (ReportPendingInput), so what it reads is exact. The server's automatic key repeat makes no raw
// events: while a key is held, each read passes on a repeat.
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <algorithm>
#include <glib-unix.h>
#include <memory>

namespace platform {

struct InputHook {
    struct CloseDisplay {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    // The main loop's watch of the connection.
    struct Watch {
        guint sourceId = 0;
        Watch() = default;
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch() {
            if (sourceId != 0)
                g_source_remove(sourceId);
        }
    };

    // A timer of the main loop, made once and armed for each use, so that arming it allocates
    // nothing.
    struct Timer {
        GSource* source = nullptr;
        Timer() = default;
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        ~Timer() {
            if (source != nullptr) {
                g_source_destroy(source);
                g_source_unref(source);
            }
        }
        void Arm(guint afterMs) {
            g_source_set_ready_time(source, g_get_monotonic_time() + gint64{afterMs} * 1000);
        }
        void Disarm() { g_source_set_ready_time(source, -1); }
    };

    // How long the connection rests after passing events on. The server keeps what comes
    // meanwhile: a few kilobytes a second for a pointer in steady motion.
    static constexpr guint kRestMs = 10000;

    KeyboardHookProc keyboardProcedure = nullptr; // exactly one of the two is set, or neither
    MouseHookProc mouseProcedure = nullptr;       // on the hook of the compositor's idle time
    std::unique_ptr<CompositorIdleWatch> idleWatch;
    std::unique_ptr<Display, CloseDisplay> display;
    Window root = None;
    int extensionOpcode = 0;
    // Keyboard: a key was pressed and has not been seen up since.
    bool keyMayBeDown = false;
    // When the events were last read: the events read next came after it.
    uint32_t lastReadTick = 0;
    // Runs while the connection rests.
    Timer restTimer;
    // Declared last, so the main loop stops watching before the connection closes.
    Watch watch;
};

namespace {

std::unique_ptr<InputHook> keyboardHook;
std::unique_ptr<InputHook> mouseHook;
std::unique_ptr<InputHook> idleTimeHook;

int selectionError = 0;

int NoteSelectionError(Display*, XErrorEvent* error) {
    selectionError = error->error_code;
    return 0;
}

// Events are reached by the connection within milliseconds of their time.
constexpr uint32_t kInFlightMs = 1000;

// The tick count at an event that the server stamped with `serverTime`. A server on this machine
// stamps events with the milliseconds of the monotonic clock, which stands still while the system
// is suspended, unlike the tick count: the event's age on that clock is its age. An age below
// nothing or above `maxAgeMs` (a server elsewhere, with a clock of its own) is taken as none: the
// event counts at `now`, never earlier than it happened.
uint32_t EventTick(Time serverTime, uint32_t now, uint32_t maxAgeMs) {
    const auto age = static_cast<int32_t>(static_cast<uint32_t>(MonotonicMilliseconds()) -
                                          static_cast<uint32_t>(serverTime));
    if (age < 0 || static_cast<uint32_t>(age) > maxAgeMs)
        return now;
    return now - static_cast<uint32_t>(age);
}

// Passes on every event that has reached the connection; whether there was one. Events read
// together are passed on by one call, with the time of the latest; reading the pointer position
// asks the server, once for all.
bool ReadEvents(InputHook& hook) {
    Display* display = hook.display.get();
    const uint32_t now = GetTickCount();
    // Events wait at most a rest to be read, unless the main loop was kept busy.
    const uint32_t maxAgeMs =
        std::min(now - hook.lastReadTick, uint32_t{InputHook::kRestMs}) + kInFlightMs;
    hook.lastReadTick = now;
    bool passedOn = false;
    do {
        bool input = false;
        Time latest = CurrentTime;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != GenericEvent || event.xcookie.extension != hook.extensionOpcode)
                continue;
            input = true;
            if (event.xcookie.evtype == XI_RawKeyPress)
                hook.keyMayBeDown = true;
            // Only the time of the latest event is wanted, so only its data is fetched.
            if (XQLength(display) == 0 && XGetEventData(display, &event.xcookie)) {
                latest = static_cast<const XIRawEvent*>(event.xcookie.data)->time;
                XFreeEventData(display, &event.xcookie);
            }
        }
        if (!input)
            break;
        passedOn = true;
        const uint32_t eventTick = latest != CurrentTime ? EventTick(latest, now, maxAgeMs) : now;
        if (hook.keyboardProcedure != nullptr) {
            hook.keyboardProcedure(kHookAction, eventTick);
        } else {
            Window rootReturn = None, child = None;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned buttons = 0;
            XQueryPointer(display, hook.root, &rootReturn, &child, &rootX, &rootY, &windowX,
                          &windowY, &buttons);
            hook.mouseProcedure(kHookAction, rootX, rootY, eventTick);
        }
        // The reply to the question may have brought further events into the queue, which the
        // main loop would not see as the connection is no longer readable.
    } while (XQLength(display) > 0);
    return passedOn;
}

gboolean OnHookReadable(gint, GIOCondition, gpointer data);

void WatchConnection(InputHook& hook) {
    hook.watch.sourceId =
        g_unix_fd_add(ConnectionNumber(hook.display.get()), G_IO_IN, OnHookReadable, &hook);
}

// Passes on a repeat if any key is down, as the server's key state tells; whether one was.
bool PassOnHeldKey(InputHook& hook) {
    char keys[32] = {};
    XQueryKeymap(hook.display.get(), keys);
    bool keyDown = false;
    for (char bits : keys)
        keyDown = keyDown || bits != 0;
    hook.keyMayBeDown = keyDown;
    if (keyDown)
        hook.keyboardProcedure(kHookAction, GetTickCount());
    // The reply may have brought events into the queue, where the main loop would not see them.
    if (XQLength(hook.display.get()) > 0)
        ReadEvents(hook);
    return keyDown;
}

// After passing input on, the main loop stops watching the connection for a while.
void Rest(InputHook& hook) {
    if (hook.watch.sourceId != 0) {
        g_source_remove(hook.watch.sourceId);
        hook.watch.sourceId = 0;
    }
    hook.restTimer.Arm(InputHook::kRestMs);
}

gboolean DispatchTimer(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }

GSourceFuncs timerFunctions = {nullptr, nullptr, DispatchTimer, nullptr, nullptr, nullptr};

gboolean OnHookReadable(gint, GIOCondition, gpointer data) {
    auto& hook = *static_cast<InputHook*>(data);
    if (!ReadEvents(hook))
        return G_SOURCE_CONTINUE;
    hook.watch.sourceId = 0;
    hook.restTimer.Arm(InputHook::kRestMs);
    return G_SOURCE_REMOVE;
}

// Passes on what came since the last read, with a repeat for a key still held; whether there
// was anything. XPending takes in what has reached the connection without waiting for more.
bool PassOnPendingInput(InputHook& hook) {
    bool passedOn = XPending(hook.display.get()) > 0 && ReadEvents(hook);
    if (hook.keyMayBeDown)
        passedOn = PassOnHeldKey(hook) || passedOn;
    return passedOn;
}

// The end of a rest: after passing input on the connection rests again; if there was nothing,
// it is watched again.
gboolean OnRestOver(gpointer data) {
    auto& hook = *static_cast<InputHook*>(data);
    if (PassOnPendingInput(hook)) {
        hook.restTimer.Arm(InputHook::kRestMs);
    } else {
        hook.restTimer.Disarm();
        WatchConnection(hook);
    }
    return G_SOURCE_CONTINUE;
}

// Completes the hook with a connection that receives the given raw events; false with
// GetLastError() set when that cannot be done.
bool Connect(InputHook& hook, std::initializer_list<int> rawEvents) {
    Display* toolkitDisplay = ToolkitDisplay();
    hook.display.reset(
        XOpenDisplay(toolkitDisplay != nullptr ? DisplayString(toolkitDisplay) : nullptr));
    Display* display = hook.display.get();
    if (display == nullptr) {
        SetLastError(kInputHookNoDisplay);
        return false;
    }
    int firstEvent = 0, firstError = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &hook.extensionOpcode, &firstEvent,
                         &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        SetLastError(kInputHookNoXInput2);
        return false;
    }
    hook.root = DefaultRootWindow(display);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (int rawEvent : rawEvents)
        XISetMask(bits, rawEvent);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    // The server answers a refused selection with an error event; wait for it here.
    selectionError = 0;
    XErrorHandler previousHandler = XSetErrorHandler(NoteSelectionError);
    XISelectEvents(display, hook.root, &mask, 1);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    if (selectionError != 0) {
        SetLastError(static_cast<uint32_t>(selectionError));
        return false;
    }

    hook.restTimer.source = g_source_new(&timerFunctions, sizeof(GSource));
    g_source_set_callback(hook.restTimer.source, OnRestOver, &hook, nullptr);
    hook.restTimer.Disarm();
    g_source_attach(hook.restTimer.source, nullptr);
    hook.lastReadTick = GetTickCount();
    WatchConnection(hook);
    return true;
}

} // namespace

HookHandle InstallKeyboardHook(KeyboardHookProc procedure, void*) {
    if (keyboardHook != nullptr) {
        SetLastError(kInputHookInUse);
        return nullptr;
    }
    auto hook = std::make_unique<InputHook>();
    hook->keyboardProcedure = procedure;
    if (!Connect(*hook, {XI_RawKeyPress, XI_RawKeyRelease}))
        return nullptr;
    keyboardHook = std::move(hook);
    return keyboardHook.get();
}

HookHandle InstallMouseHook(MouseHookProc procedure, void*) {
    if (mouseHook != nullptr) {
        SetLastError(kInputHookInUse);
        return nullptr;
    }
    auto hook = std::make_unique<InputHook>();
    hook->mouseProcedure = procedure;
    if (!Connect(*hook, {XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion}))
        return nullptr;
    mouseHook = std::move(hook);
    return mouseHook.get();
}

HookHandle InstallIdleTimeHook(IdleTimeHookProc procedure, void*) {
    if (idleTimeHook != nullptr) {
        SetLastError(kInputHookInUse);
        return nullptr;
    }
    std::unique_ptr<CompositorIdleWatch> watch = WatchCompositorIdleTime(procedure);
    if (watch == nullptr)
        return nullptr;
    idleTimeHook = std::make_unique<InputHook>();
    idleTimeHook->idleWatch = std::move(watch);
    return idleTimeHook.get();
}

void RemoveHook(HookHandle hook) {
    if (hook == nullptr)
        return;
    for (std::unique_ptr<InputHook>* installed : {&keyboardHook, &mouseHook, &idleTimeHook})
        if (hook == installed->get())
            installed->reset();
}

void ReportPendingInput() {
    for (InputHook* hook : {keyboardHook.get(), mouseHook.get()}) {
        if (hook != nullptr && PassOnPendingInput(*hook))
            Rest(*hook);
    }
}

void DeliverInputHookEvents() {
    for (InputHook* hook : {keyboardHook.get(), mouseHook.get()}) {
        // Everything the server sent before answering is then in the connection's queue.
        if (hook != nullptr)
            XSync(hook->display.get(), False);
    }
    ReportPendingInput();
}

} // namespace platform
