// Global input hooks on X11: the XInput 2 raw events of all master devices, selected on the root
// window over an X connection of the hooks' own, which both hooks share, read where the GLib main
// loop (the GUI thread) finds that connection readable. Raw events reach the root window whatever
// window has the pointer or the focus, and (from XInput 2.1 on) during grabs too. Input comes in
// streams (a pointer move is dozens of events a second), and the first event after a quiet spell
// is what tells that someone is back: it is passed on at once, and then the connection rests for
// a few seconds before the events that came meanwhile are passed on together, each kind with the
// time of its latest event, so that steady input wakes the program seldom instead of at every
// event. A program that reads what the hooks noted has what came during a rest passed on first
// (ReportPendingInput), so what it reads is exact. The server's automatic key repeat makes no raw
// events: while a key is held, each read passes on a repeat.
//
// A pointer in motion sends dozens to a thousand events a second, of which only the latest
// position and time matter. So while the connection rests, the pointer's events are turned off,
// and a read asks the server instead: its idle counter (the SYNC extension's IDLETIME) tells when
// any device last gave input, and only if that was since the last question is the pointer's
// position asked for. The counter knows no kinds of input: a movement followed by clicks in the
// same rest counts at the time of the last click, and a program that moves the pointer during a
// rest counts as a movement would.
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

// What the callers hold: the keyboard's and the mouse's hooks are handles of their own on the
// shared connection; the hook of the compositor's idle time owns its watch.
struct InputHook {
    std::unique_ptr<CompositorIdleWatch> idleWatch;
};

namespace {

// The connection that both hooks share, with what it has noted of the input.
struct InputConnection {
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

    // The procedures of the hooks installed; null for a kind that is not.
    KeyboardHookProc keyboardProcedure = nullptr;
    MouseHookProc mouseProcedure = nullptr;
    std::unique_ptr<Display, CloseDisplay> display;
    Window root = None;
    int extensionOpcode = 0;
    // The server's milliseconds since the last input of any device, or None where it has no such
    // counter; then the pointer's events stay on during rests.
    XSyncCounter idleCounter = None;
    // The pointer's events are off for a rest, and reads ask the idle counter for input after
    // `askedAfterTick`: the start of the rest, or the input that the last question found.
    bool asking = false;
    uint32_t askedAfterTick = 0;
    // A key was pressed and has not been seen up since.
    bool keyMayBeDown = false;
    // When the events were last read: the events read next came after it.
    uint32_t lastReadTick = 0;
    // MillisecondsAsleep() when the connection began its rest or last looked at the input in it.
    uint32_t asleepAtLastLook = 0;
    // Runs while the connection rests.
    Timer restTimer;
    // Declared last, so the main loop stops watching before the connection closes.
    Watch watch;
};

// How long the connection rests after passing input on. The server keeps the events that come
// meanwhile: keys, and a pointer's moves where it has no idle counter (a few kilobytes a second
// in steady motion).
guint restMs = 10000;

std::unique_ptr<InputHook> keyboardHook;
std::unique_ptr<InputHook> mouseHook;
std::unique_ptr<InputHook> idleTimeHook;
std::unique_ptr<InputConnection> connection;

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

// How long the system slept since the resting connection last looked at the input. Input that
// waited through a suspend came before it, as a user who suspends a system stops using it, and
// so the time asleep counts as time away. (Input that a watching connection takes in at once
// came after the system woke.) Where the monotonic clock runs faster than the tick count, as
// tests may make it, nothing counts as sleep.
uint32_t SleptSinceLastLook(InputConnection& input) {
    const uint32_t asleep = MillisecondsAsleep();
    const auto slept = static_cast<int32_t>(asleep - input.asleepAtLastLook);
    input.asleepAtLastLook = asleep;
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
void PassOnPointer(InputConnection& input, uint32_t eventTick) {
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned buttons = 0;
    XQueryPointer(input.display.get(), input.root, &rootReturn, &child, &rootX, &rootY, &windowX,
                  &windowY, &buttons);
    input.mouseProcedure(kHookAction, rootX, rootY, eventTick);
}

// Selects the raw events of the hooks installed: the pointer's only while they are not asked for.
void SelectEvents(InputConnection& input) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (input.keyboardProcedure != nullptr) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    if (input.mouseProcedure != nullptr && !input.asking) {
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XISetMask(bits, XI_RawMotion);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(input.display.get(), input.root, &mask, 1);
}

// Selects the events and waits for the server's answer; false with GetLastError() set when it
// refuses them.
bool SelectEventsChecked(InputConnection& input) {
    selectionError = 0;
    XErrorHandler previousHandler = XSetErrorHandler(NoteSelectionError);
    SelectEvents(input);
    XSync(input.display.get(), False);
    XSetErrorHandler(previousHandler);
    if (selectionError != 0) {
        SetLastError(static_cast<uint32_t>(selectionError));
        return false;
    }
    return true;
}

// The idle counter and the tick count are two clocks in whole milliseconds, and the answer takes
// a moment to come: input found this close after the moment asked about is that same input, or
// came with events before they went off.
constexpr int32_t kSameInputMs = 2;

// While the pointer's events are off: if any device gave input since the moment asked about,
// passes on the pointer's position at the time of that input, `slept` earlier than the server's
// idle time tells, as that does not count the time asleep; whether it did.
bool PassOnInputSinceAsked(InputConnection& input, uint32_t slept) {
    XSyncValue idle;
    if (!XSyncQueryCounter(input.display.get(), input.idleCounter, &idle) ||
        XSyncValueHigh32(idle) != 0)
        return false;
    const uint32_t inputTick =
        GetTickCount() - static_cast<uint32_t>(XSyncValueLow32(idle)) - slept;
    if (static_cast<int32_t>(inputTick - input.askedAfterTick) <= kSameInputMs)
        return false;
    input.askedAfterTick = inputTick;
    PassOnPointer(input, inputTick);
    return true;
}

// The time of the latest event of one kind among those read together.
struct Latest {
    bool seen = false;
    Time time = CurrentTime;
    void Note(const XGenericEventCookie& cookie) {
        seen = true;
        time = static_cast<const XIRawEvent*>(cookie.data)->time;
    }
};

// Passes on every event that has reached the connection, which waited through `slept`; whether
// there was one. Events read together are passed on by one call for each kind, with the time of
// its latest; reading the pointer position asks the server, once for all.
bool ReadEvents(InputConnection& input, uint32_t slept) {
    Display* display = input.display.get();
    const uint32_t now = GetTickCount();
    // Events wait at most a rest to be read, unless the main loop was kept busy.
    const uint32_t maxAgeMs = std::min(now - input.lastReadTick, uint32_t{restMs}) + kInFlightMs;
    input.lastReadTick = now;
    auto tickOf = [&](const Latest& latest) {
        return latest.time != CurrentTime ? EventTick(latest.time, now, maxAgeMs, slept) : now;
    };
    bool passedOn = false;
    do {
        Latest key, mouse;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != GenericEvent || event.xcookie.extension != input.extensionOpcode ||
                !XGetEventData(display, &event.xcookie))
                continue;
            const int kind = event.xcookie.evtype;
            if (kind == XI_RawKeyPress || kind == XI_RawKeyRelease) {
                key.Note(event.xcookie);
                input.keyMayBeDown = input.keyMayBeDown || kind == XI_RawKeyPress;
            } else {
                mouse.Note(event.xcookie);
            }
            XFreeEventData(display, &event.xcookie);
        }
        // A hook removed since its events were sent passes nothing on.
        if (key.seen && input.keyboardProcedure != nullptr) {
            passedOn = true;
            input.keyboardProcedure(kHookAction, tickOf(key));
        }
        if (mouse.seen && input.mouseProcedure != nullptr) {
            passedOn = true;
            PassOnPointer(input, tickOf(mouse));
        }
        // The reply to the question may have brought further events into the queue, which the
        // main loop would not see as the connection is no longer readable.
    } while (XQLength(display) > 0);
    return passedOn;
}

gboolean OnReadable(gint, GIOCondition, gpointer data);

void WatchConnection(InputConnection& input) {
    input.watch.sourceId =
        g_unix_fd_add(ConnectionNumber(input.display.get()), G_IO_IN, OnReadable, &input);
}

// Passes on a repeat if any key is down, as the server's key state tells; whether one was.
bool PassOnHeldKey(InputConnection& input, uint32_t slept) {
    char keys[32] = {};
    XQueryKeymap(input.display.get(), keys);
    bool keyDown = false;
    for (char bits : keys)
        keyDown = keyDown || bits != 0;
    input.keyMayBeDown = keyDown;
    if (keyDown)
        input.keyboardProcedure(kHookAction, GetTickCount());
    // The reply may have brought events into the queue, where the main loop would not see them.
    if (XQLength(input.display.get()) > 0)
        ReadEvents(input, slept);
    return keyDown;
}

// The connection rests: the pointer's events go off where the server can tell the idle time.
void StartRest(InputConnection& input) {
    if (input.mouseProcedure != nullptr && input.idleCounter != None && !input.asking) {
        input.asking = true;
        SelectEvents(input);
        XFlush(input.display.get());
        // Input before this moment makes events.
        input.askedAfterTick = GetTickCount();
    }
    input.asleepAtLastLook = MillisecondsAsleep();
    input.restTimer.Arm(restMs);
}

// After passing input on, the main loop stops watching the connection for a while.
void Rest(InputConnection& input) {
    if (input.watch.sourceId != 0) {
        g_source_remove(input.watch.sourceId);
        input.watch.sourceId = 0;
    }
    StartRest(input);
}

gboolean DispatchTimer(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }

GSourceFuncs timerFunctions = {nullptr, nullptr, DispatchTimer, nullptr, nullptr, nullptr};

gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto& input = *static_cast<InputConnection*>(data);
    if (!ReadEvents(input, 0))
        return G_SOURCE_CONTINUE;
    input.watch.sourceId = 0;
    StartRest(input);
    return G_SOURCE_REMOVE;
}

// Passes on what came since the last read, with a repeat for a key still held; whether there
// was anything. XPending takes in what has reached the connection without waiting for more.
bool PassOnPendingInput(InputConnection& input) {
    const uint32_t slept = input.watch.sourceId == 0 ? SleptSinceLastLook(input) : 0;
    bool passedOn = XPending(input.display.get()) > 0 && ReadEvents(input, slept);
    if (input.keyMayBeDown && input.keyboardProcedure != nullptr)
        passedOn = PassOnHeldKey(input, slept) || passedOn;
    if (input.asking)
        passedOn = PassOnInputSinceAsked(input, slept) || passedOn;
    return passedOn;
}

// The end of a rest: after passing input on the connection rests again; if there was nothing,
// it is watched again.
gboolean OnRestOver(gpointer data) {
    auto& input = *static_cast<InputConnection*>(data);
    if (PassOnPendingInput(input)) {
        input.restTimer.Arm(restMs);
        return G_SOURCE_CONTINUE;
    }
    input.restTimer.Disarm();
    if (input.asking) {
        // Input from now on makes events again; whatever came before is asked for once more.
        input.asking = false;
        SelectEvents(input);
        if (PassOnInputSinceAsked(input, 0) ||
            (XQLength(input.display.get()) > 0 && ReadEvents(input, 0))) {
            StartRest(input);
            return G_SOURCE_CONTINUE;
        }
    }
    WatchConnection(input);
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

// A connection to the toolkit's X server that can select raw events, watched by the main loop;
// null with GetLastError() set when there is none.
std::unique_ptr<InputConnection> Connect() {
    auto input = std::make_unique<InputConnection>();
    Display* toolkitDisplay = ToolkitDisplay();
    input->display.reset(
        XOpenDisplay(toolkitDisplay != nullptr ? DisplayString(toolkitDisplay) : nullptr));
    Display* display = input->display.get();
    if (display == nullptr) {
        SetLastError(kInputHookNoDisplay);
        return nullptr;
    }
    int firstEvent = 0, firstError = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &input->extensionOpcode, &firstEvent,
                         &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        SetLastError(kInputHookNoXInput2);
        return nullptr;
    }
    input->root = DefaultRootWindow(display);
    input->restTimer.source = g_source_new(&timerFunctions, sizeof(GSource));
    g_source_set_callback(input->restTimer.source, OnRestOver, input.get(), nullptr);
    input->restTimer.Disarm();
    g_source_attach(input->restTimer.source, nullptr);
    input->lastReadTick = GetTickCount();
    WatchConnection(*input);
    return input;
}

// Installs a hook of one kind: `procedure` becomes the connection's, and its events are selected;
// null with GetLastError() set when that cannot be done.
template <typename Procedure>
HookHandle Install(std::unique_ptr<InputHook>& hook, Procedure InputConnection::*slot,
                   Procedure procedure) {
    if (hook != nullptr) {
        SetLastError(kInputHookInUse);
        return nullptr;
    }
    std::unique_ptr<InputConnection> opened;
    if (connection == nullptr) {
        opened = Connect();
        if (opened == nullptr)
            return nullptr;
    }
    InputConnection& input = opened != nullptr ? *opened : *connection;
    input.*slot = procedure;
    if (!SelectEventsChecked(input)) {
        input.*slot = nullptr;
        if (opened == nullptr)
            SelectEvents(input);
        return nullptr;
    }
    if (opened != nullptr)
        connection = std::move(opened);
    hook = std::make_unique<InputHook>();
    return hook.get();
}

} // namespace

HookHandle InstallKeyboardHook(KeyboardHookProc procedure, void*) {
    return Install(keyboardHook, &InputConnection::keyboardProcedure, procedure);
}

HookHandle InstallMouseHook(MouseHookProc procedure, void*) {
    HookHandle hook = Install(mouseHook, &InputConnection::mouseProcedure, procedure);
    if (hook != nullptr && connection->idleCounter == None)
        connection->idleCounter = FindIdleCounter(connection->display.get());
    return hook;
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
    if (hook == idleTimeHook.get()) {
        idleTimeHook.reset();
        return;
    }
    if (hook == keyboardHook.get()) {
        keyboardHook.reset();
        connection->keyboardProcedure = nullptr;
        connection->keyMayBeDown = false;
    } else if (hook == mouseHook.get()) {
        mouseHook.reset();
        connection->mouseProcedure = nullptr;
        connection->asking = false;
    } else {
        return;
    }
    if (keyboardHook == nullptr && mouseHook == nullptr) {
        connection.reset();
        return;
    }
    SelectEvents(*connection);
    XFlush(connection->display.get());
}

void SetInputHookRest(unsigned milliseconds) {
    restMs = milliseconds;
}

void ReportPendingInput() {
    if (connection != nullptr && PassOnPendingInput(*connection))
        Rest(*connection);
}

void DeliverInputHookEvents() {
    // Everything the server sent before answering is then in the connection's queue.
    if (connection != nullptr)
        XSync(connection->display.get(), False);
    ReportPendingInput();
}

} // namespace platform
