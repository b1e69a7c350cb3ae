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
//
// A pointer in motion sends dozens to a thousand events a second, of which only the latest
// position and time matter. So while the mouse hook rests, its events are turned off, and a read
// asks the server instead: its idle counter (the SYNC extension's IDLETIME) tells when any device
// last gave input, and only if that was since the last question is the pointer's position asked
// for. The counter knows no kinds of input: a movement followed by clicks in the same rest counts
// at the time of the last click, and a program that moves the pointer during a rest counts as a
// movement would.
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/sync.h>
#include <algorithm>
#include <cstring>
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

    KeyboardHookProc keyboardProcedure = nullptr; // exactly one of the two is set, or neither
    MouseHookProc mouseProcedure = nullptr;       // on the hook of the compositor's idle time
    std::unique_ptr<CompositorIdleWatch> idleWatch;
    std::unique_ptr<Display, CloseDisplay> display;
    Window root = None;
    int extensionOpcode = 0;
    // The raw events the hook receives while it watches the connection.
    unsigned char eventBits[XIMaskLen(XI_LASTEVENT)] = {};
    // Mouse: the server's milliseconds since the last input of any device, or None where it has
    // no such counter; then the events stay on during rests.
    XSyncCounter idleCounter = None;
    // Mouse: the events are off for a rest, and reads ask the idle counter for input after
    // `askedAfterTick`: the start of the rest, or the input that the last question found.
    bool asking = false;
    uint32_t askedAfterTick = 0;
    // Keyboard: a key was pressed and has not been seen up since.
    bool keyMayBeDown = false;
    // When the events were last read: the events read next came after it.
    uint32_t lastReadTick = 0;
    // MillisecondsAsleep() when the hook began its rest or last looked at the input in it.
    uint32_t asleepAtLastLook = 0;
    // Runs while the connection rests.
    Timer restTimer;
    // Declared last, so the main loop stops watching before the connection closes.
    Watch watch;
};

namespace {

// How long a connection rests after passing input on. The server keeps the events that come
// meanwhile: keys, and a pointer's moves where it has no idle counter (a few kilobytes a second
// in steady motion).
guint restMs = 10000;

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

// A system that slept a second or more: shorter differences between the two clocks come from
// reading them one after the other.
constexpr int32_t kShortestSleepMs = 1000;

// How long the system slept since the resting hook last looked at the input. Input that waited
// for the hook through a suspend came before it, as a user who suspends a system stops using it,
// and so the time asleep counts as time away. (Input that a watching hook takes in at once came
// after the system woke.) Where the monotonic clock runs faster than the tick count, as tests may
// make it, nothing counts as sleep.
uint32_t SleptSinceLastLook(InputHook& hook) {
    const uint32_t asleep = MillisecondsAsleep();
    const auto slept = static_cast<int32_t>(asleep - hook.asleepAtLastLook);
    hook.asleepAtLastLook = asleep;
    return slept >= kShortestSleepMs ? static_cast<uint32_t>(slept) : 0;
}

// The tick count at an event that the server stamped with `serverTime`. A server on this machine
// stamps events with the milliseconds of the monotonic clock, so the event's age on that clock,
// plus the `slept` time that clock did not count, is its age. An age below nothing or above
// `maxAgeMs` (a server elsewhere, with a clock of its own) is taken as none: the event counts at
// `now`, never earlier than it happened.
uint32_t EventTick(Time serverTime, uint32_t now, uint32_t maxAgeMs, uint32_t slept) {
    const auto age = static_cast<int32_t>(static_cast<uint32_t>(MonotonicMilliseconds()) -
                                          static_cast<uint32_t>(serverTime));
    if (age < 0 || static_cast<uint32_t>(age) > maxAgeMs)
        return now;
    return now - static_cast<uint32_t>(age) - slept;
}

// Passes on where the pointer is now, as the position of input at `eventTick`.
void PassOnPointer(InputHook& hook, uint32_t eventTick) {
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned buttons = 0;
    XQueryPointer(hook.display.get(), hook.root, &rootReturn, &child, &rootX, &rootY, &windowX,
                  &windowY, &buttons);
    hook.mouseProcedure(kHookAction, rootX, rootY, eventTick);
}

// Turns the hook's events on or off.
void SelectEvents(InputHook& hook, bool on) {
    unsigned char none[sizeof hook.eventBits] = {};
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof none), on ? hook.eventBits : none};
    XISelectEvents(hook.display.get(), hook.root, &mask, 1);
}

// The idle counter and the tick count are two clocks in whole milliseconds, and the answer takes
// a moment to come: input found this close after the moment asked about is that same input, or
// came with events before they went off.
constexpr int32_t kSameInputMs = 2;

// Mouse, while its events are off: if any device gave input since the moment asked about,
// passes on the pointer's position at the time of that input, `slept` earlier than the server's
// idle time tells, as that does not count the time asleep; whether it did.
bool PassOnInputSinceAsked(InputHook& hook, uint32_t slept) {
    XSyncValue idle;
    if (!XSyncQueryCounter(hook.display.get(), hook.idleCounter, &idle) ||
        XSyncValueHigh32(idle) != 0)
        return false;
    const uint32_t inputTick =
        GetTickCount() - static_cast<uint32_t>(XSyncValueLow32(idle)) - slept;
    if (static_cast<int32_t>(inputTick - hook.askedAfterTick) <= kSameInputMs)
        return false;
    hook.askedAfterTick = inputTick;
    PassOnPointer(hook, inputTick);
    return true;
}

// Passes on every event that has reached the connection, which waited through `slept`; whether
// there was one. Events read together are passed on by one call, with the time of the latest;
// reading the pointer position asks the server, once for all.
bool ReadEvents(InputHook& hook, uint32_t slept) {
    Display* display = hook.display.get();
    const uint32_t now = GetTickCount();
    // Events wait at most a rest to be read, unless the main loop was kept busy.
    const uint32_t maxAgeMs = std::min(now - hook.lastReadTick, uint32_t{restMs}) + kInFlightMs;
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
        const uint32_t eventTick =
            latest != CurrentTime ? EventTick(latest, now, maxAgeMs, slept) : now;
        if (hook.keyboardProcedure != nullptr)
            hook.keyboardProcedure(kHookAction, eventTick);
        else
            PassOnPointer(hook, eventTick);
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
bool PassOnHeldKey(InputHook& hook, uint32_t slept) {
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
        ReadEvents(hook, slept);
    return keyDown;
}

// The connection rests: the mouse's events go off where the server can tell the idle time.
void StartRest(InputHook& hook) {
    if (hook.idleCounter != None && !hook.asking) {
        SelectEvents(hook, false);
        XFlush(hook.display.get());
        hook.asking = true;
        // Input before this moment makes events.
        hook.askedAfterTick = GetTickCount();
    }
    hook.asleepAtLastLook = MillisecondsAsleep();
    hook.restTimer.Arm(restMs);
}

// After passing input on, the main loop stops watching the connection for a while.
void Rest(InputHook& hook) {
    if (hook.watch.sourceId != 0) {
        g_source_remove(hook.watch.sourceId);
        hook.watch.sourceId = 0;
    }
    StartRest(hook);
}

gboolean DispatchTimer(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }

GSourceFuncs timerFunctions = {nullptr, nullptr, DispatchTimer, nullptr, nullptr, nullptr};

gboolean OnHookReadable(gint, GIOCondition, gpointer data) {
    auto& hook = *static_cast<InputHook*>(data);
    if (!ReadEvents(hook, 0))
        return G_SOURCE_CONTINUE;
    hook.watch.sourceId = 0;
    StartRest(hook);
    return G_SOURCE_REMOVE;
}

// Passes on what came since the last read, with a repeat for a key still held; whether there
// was anything. XPending takes in what has reached the connection without waiting for more.
bool PassOnPendingInput(InputHook& hook) {
    const uint32_t slept = hook.watch.sourceId == 0 ? SleptSinceLastLook(hook) : 0;
    bool passedOn = XPending(hook.display.get()) > 0 && ReadEvents(hook, slept);
    if (hook.keyMayBeDown)
        passedOn = PassOnHeldKey(hook, slept) || passedOn;
    if (hook.asking)
        passedOn = PassOnInputSinceAsked(hook, slept) || passedOn;
    return passedOn;
}

// The end of a rest: after passing input on the connection rests again; if there was nothing,
// it is watched again.
gboolean OnRestOver(gpointer data) {
    auto& hook = *static_cast<InputHook*>(data);
    if (PassOnPendingInput(hook)) {
        hook.restTimer.Arm(restMs);
        return G_SOURCE_CONTINUE;
    }
    hook.restTimer.Disarm();
    if (hook.asking) {
        // Input from now on makes events again; whatever came before is asked for once more.
        SelectEvents(hook, true);
        hook.asking = false;
        if (PassOnInputSinceAsked(hook, 0) ||
            (XQLength(hook.display.get()) > 0 && ReadEvents(hook, 0))) {
            StartRest(hook);
            return G_SOURCE_CONTINUE;
        }
    }
    WatchConnection(hook);
    return G_SOURCE_CONTINUE;
}

// The server's count of milliseconds since the last input of any device, if it keeps one.
XSyncCounter FindIdleCounter(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0, count = 0;
    if (!XSyncQueryExtension(display, &eventBase, &errorBase) ||
        !XSyncInitialize(display, &major, &minor))
        return None;
    XSyncCounter idleCounter = None;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(counters[i].name, "IDLETIME") == 0)
            idleCounter = counters[i].counter;
    }
    if (counters != nullptr)
        XSyncFreeSystemCounterList(counters);
    return idleCounter;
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

    for (int rawEvent : rawEvents)
        XISetMask(hook.eventBits, rawEvent);
    // The server answers a refused selection with an error event; wait for it here.
    selectionError = 0;
    XErrorHandler previousHandler = XSetErrorHandler(NoteSelectionError);
    SelectEvents(hook, true);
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
    hook->idleCounter = FindIdleCounter(hook->display.get());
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

void SetInputHookRest(unsigned milliseconds) {
    restMs = milliseconds;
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
