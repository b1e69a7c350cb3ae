// Global input hooks on X11, over an X connection of the hooks' own that both share, read when
// the time is read (ReportPendingInput) or, while input is reported at once, where the GLib main
// loop (the GUI thread) finds it readable. Input comes in streams, and input must not wake the
// program while the user works.
//
// Otherwise the hooks take no events. The SYNC extension keeps an idle counter (milliseconds since
// the last input) for each master device; that of a master keyboard tells when a key was last
// pressed, released or repeated by the server, and a read of the time asks it. A key that the
// server does not repeat while it is held (a modifier) is asked for as long as it may be down.
// The pointer counts only where it moves, and its counter also restarts on clicks and wheel turns,
// so a read asks its idle counter whether it gave input since, and where it is. A read asks all it
// needs in one round trip. A pointer that moves away and comes back to the same pixel between two
// reads is taken as not moved: the price of asking instead of taking its events.
//
// While input is reported at once (the program waits for the user's return), an alarm on each
// keyboard's counter goes off at its next input, and the pointer's first move comes as an XInput 2
// raw event, selected on the root window, which reaches it whatever window has the pointer or the
// focus, and during grabs too (XInput 2.1). Then the pointer's events go off again until an alarm
// on its counter says it has been quiet for a rest (10 s): a moving pointer sends dozens to a
// thousand events a second.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib-unix.h>
#include <memory>
#include <vector>
// The extensions' headers need Xlib's types first.
#include <X11/Xlib.h>

#include <X11/extensions/sync.h>
#include <X11/extensions/XInput2.h>
#include <X11/Xlib-xcb.h>
#include <xcb/sync.h>

namespace platform {

// What the callers hold: the keyboard's and the mouse's hooks are handles of their own on the
// shared connection; the hook of the compositor's idle time owns its watch.
struct InputHook {
    std::unique_ptr<CompositorIdleWatch> idleWatch;
};

namespace {

// The idle counters of the master devices of one kind, and the latest input they told of: its
// tick count, and the latest moment on the monotonic clock that it may have come at. That clock
// stands still while the system sleeps, as the counters do, and so tells the same input again
// however long the system slept since.
struct InputSeen {
    std::vector<XSyncCounter> counters;
    uint32_t tick = 0;
    uint32_t monotonic = 0;
    void Note(uint32_t inputTick) {
        tick = inputTick;
        monotonic = static_cast<uint32_t>(MonotonicMilliseconds()) - (GetTickCount() - inputTick);
    }
};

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

    // The procedures of the hooks installed; null for a kind that is not.
    KeyboardHookProc keyboardProcedure = nullptr;
    MouseHookProc mouseProcedure = nullptr;
    std::unique_ptr<Display, CloseDisplay> display;
    Window root = None;
    int extensionOpcode = 0;
    int syncEventBase = 0;
    InputSeen keyboards, pointers;
    // While input is reported at once: an alarm for each master keyboard's counter, which goes
    // off at its next input, and one for each master pointer's, which goes off when that pointer
    // has been quiet for a rest.
    std::vector<XSyncAlarm> keyAlarms;
    std::vector<XSyncAlarm> quietAlarms;
    // The pointer's events are off, and reads ask its idle counter.
    bool asking = true;
    // A key was seen and has not been seen up since.
    bool keyMayBeDown = false;
    // When the hooks last looked at the input, on the tick count and as MillisecondsAsleep().
    uint32_t lastLookTick = 0;
    uint32_t asleepAtLastLook = 0;
    // Declared last, so the main loop stops watching before the connection closes.
    Watch watch;
};

// How long the pointer must be quiet before its events come back on.
unsigned restMs = 10000;

// Whether input is reported as it comes (ReportInputAtOnce).
bool reportAtOnce = false;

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

// The idle counters and the monotonic clock are two clocks in whole milliseconds: input found
// this close after the input seen before may be that same input.
constexpr int32_t kSameInputMs = 1;

// What one look at the server told: the least idle time of the keyboards' and of the pointers'
// counters, at some moment between `askedAt` and `answeredAt` on the monotonic clock, and where
// the pointer was.
struct InputAnswer {
    struct Idle {
        uint32_t ms = 0;
        bool found = false;
        void Take(const xcb_sync_query_counter_reply_t* reply) {
            // Spells of more than 49 days are too long to say anything.
            if (reply == nullptr || reply->counter_value.hi != 0)
                return;
            if (!found || reply->counter_value.lo < ms)
                ms = reply->counter_value.lo;
            found = true;
        }
    };
    Idle keyboard, pointer;
    int pointerX = 0, pointerY = 0;
    uint32_t askedAt = 0;
    uint32_t answeredAt = 0;
    uint32_t Took() const { return answeredAt - askedAt; }
};

// Asks the keyboards' counters, and the pointers' with where the pointer is, as the flags say.
// The questions go out together and take one round trip: each one more would wake the program
// once more at every look.
InputAnswer Ask(InputConnection& input, bool keyboards, bool pointers) {
    xcb_connection_t* server = XGetXCBConnection(input.display.get());
    std::vector<xcb_sync_query_counter_cookie_t> keyboardQuestions, pointerQuestions;
    InputAnswer answer;
    answer.askedAt = static_cast<uint32_t>(MonotonicMilliseconds());
    if (keyboards)
        for (XSyncCounter counter : input.keyboards.counters)
            keyboardQuestions.push_back(xcb_sync_query_counter(server, counter));
    xcb_query_pointer_cookie_t whereQuestion{};
    if (pointers) {
        for (XSyncCounter counter : input.pointers.counters)
            pointerQuestions.push_back(xcb_sync_query_counter(server, counter));
        whereQuestion = xcb_query_pointer(server, input.root);
    }
    const auto take = [server](std::vector<xcb_sync_query_counter_cookie_t>& questions,
                               InputAnswer::Idle& idle) {
        for (xcb_sync_query_counter_cookie_t question : questions) {
            xcb_generic_error_t* error = nullptr;
            xcb_sync_query_counter_reply_t* reply =
                xcb_sync_query_counter_reply(server, question, &error);
            idle.Take(reply);
            std::free(reply);
            std::free(error);
        }
    };
    take(keyboardQuestions, answer.keyboard);
    take(pointerQuestions, answer.pointer);
    if (pointers) {
        xcb_generic_error_t* error = nullptr;
        if (xcb_query_pointer_reply_t* where =
                xcb_query_pointer_reply(server, whereQuestion, &error)) {
            answer.pointerX = where->root_x;
            answer.pointerY = where->root_y;
            std::free(where);
        }
        std::free(error);
    }
    answer.answeredAt = static_cast<uint32_t>(MonotonicMilliseconds());
    return answer;
}

// How often a slow answer is asked again: on a busy system an answer may take many milliseconds,
// and the input's time is known only that closely.
constexpr int kAskings = 3;
constexpr uint32_t kQuickAnswerMs = 2;

// The quickest of a few looks, as Ask takes them.
InputAnswer AskQuickly(InputConnection& input, bool keyboards, bool pointers) {
    InputAnswer answer = Ask(input, keyboards, pointers);
    for (int asking = 1; asking < kAskings && answer.Took() > kQuickAnswerMs; ++asking) {
        InputAnswer next = Ask(input, keyboards, pointers);
        if (next.Took() < answer.Took())
            answer = next;
    }
    return answer;
}

// Notes in `seen` when the counters told that their devices last gave input; whether that came
// after the input seen before.
bool NoteLatestInput(InputSeen& seen, const InputAnswer& answer, const InputAnswer::Idle& idle,
                     uint32_t slept) {
    if (!idle.found)
        return false;
    // The input came between these two moments.
    const uint32_t earliest = answer.askedAt - idle.ms;
    const uint32_t latest = answer.answeredAt - idle.ms;
    if (static_cast<int32_t>(earliest - seen.monotonic) <= kSameInputMs) {
        // The same input as before, as far as can be told, and now perhaps known more closely.
        if (static_cast<int32_t>(latest - seen.monotonic) < 0)
            seen.monotonic = latest;
        return false;
    }
    seen.monotonic = latest;
    seen.tick = GetTickCount() - (static_cast<uint32_t>(MonotonicMilliseconds()) - latest) - slept;
    return true;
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

// Selects the pointer's raw moves, or no event.
void SelectEvents(InputConnection& input, bool rawMoves) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (rawMoves)
        XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(input.display.get(), input.root, &mask, 1);
}

// Selects the pointer's raw moves while the mouse hook is installed and they are not asked for.
void SelectEvents(InputConnection& input) {
    SelectEvents(input, input.mouseProcedure != nullptr && !input.asking);
}

// Whether the server lets the pointer's raw moves be selected, which waits for its answer; false
// with GetLastError() set when it refuses them. The events selected are left as they were.
bool CanSelectRawMoves(InputConnection& input) {
    selectionError = 0;
    XErrorHandler previousHandler = XSetErrorHandler(NoteSelectionError);
    SelectEvents(input, true);
    XSync(input.display.get(), False);
    XSetErrorHandler(previousHandler);
    SelectEvents(input);
    if (selectionError != 0) {
        SetLastError(static_cast<uint32_t>(selectionError));
        return false;
    }
    return true;
}

// Sets an alarm on each counter that goes off once the counter passes `value` in the direction
// of the test: idle for so long (positive), or input (negative, below the idle time now).
void ArmAlarms(InputConnection& input, std::vector<XSyncAlarm>& alarms,
               const std::vector<XSyncCounter>& counters, XSyncTestType test, uint32_t value) {
    Display* display = input.display.get();
    XSyncAlarmAttributes alarm{};
    alarm.trigger.value_type = XSyncAbsolute;
    alarm.trigger.test_type = test;
    XSyncIntsToValue(&alarm.trigger.wait_value, value, 0);
    XSyncIntToValue(&alarm.delta, 0);
    alarm.events = True;
    const unsigned long fields =
        XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta;
    for (size_t i = 0; i < counters.size(); ++i) {
        alarm.trigger.counter = counters[i];
        if (i < alarms.size())
            XSyncChangeAlarm(display, alarms[i], fields, &alarm);
        else
            alarms.push_back(XSyncCreateAlarm(display, fields | XSyncCAEvents, &alarm));
    }
    XFlush(display);
}

void DestroyAlarms(InputConnection& input, std::vector<XSyncAlarm>& alarms) {
    for (XSyncAlarm alarm : alarms)
        XSyncDestroyAlarm(input.display.get(), alarm);
    alarms.clear();
}

// The keyboards' alarms go off at their next input: below the least idle time a look found.
void ArmKeyAlarms(InputConnection& input, uint32_t idleMs) {
    ArmAlarms(input, input.keyAlarms, input.keyboards.counters, XSyncNegativeComparison,
              idleMs > 0 ? idleMs - 1 : 0);
}

// The pointer's events go off; its input so far has been noted as seen. While input is reported
// at once they come back when it has been quiet for a rest.
void StartAsking(InputConnection& input) {
    input.asking = true;
    SelectEvents(input);
    if (reportAtOnce)
        ArmAlarms(input, input.quietAlarms, input.pointers.counters, XSyncPositiveComparison,
                  restMs);
}

// Passes on the pointer's input that a look found by its idle counter, where it was then;
// whether there was.
bool PassOnAskedPointer(InputConnection& input, const InputAnswer& answer, uint32_t slept) {
    if (!NoteLatestInput(input.pointers, answer, answer.pointer, slept))
        return false;
    input.mouseProcedure(kHookAction, answer.pointerX, answer.pointerY, input.pointers.tick);
    return true;
}

// A pointer quiet for a rest: its events come back on. Input that came before they did is asked
// for once more, and begins the next rest.
void StopAsking(InputConnection& input) {
    input.asking = false;
    SelectEvents(input);
    if (PassOnAskedPointer(input, AskQuickly(input, false, true), 0))
        StartAsking(input);
}

// Reads every event that has reached the connection, which waited through `slept`: passes on the
// latest move, and brings the pointer's events back when an alarm says it has been quiet; whether
// a keyboard's alarm went off.
bool ReadEvents(InputConnection& input, uint32_t slept) {
    Display* display = input.display.get();
    const uint32_t now = GetTickCount();
    // Events came after the last look at the input, or are read at once by the main loop.
    const uint32_t maxAgeMs = now - input.lastLookTick + kInFlightMs;
    bool moved = false, quiet = false, keyed = false;
    Time movedAt = CurrentTime;
    // The replies to the questions below may bring further events into the queue, which the main
    // loop would not see as the connection is no longer readable.
    while (XPending(display) > 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == input.syncEventBase + XSyncAlarmNotify) {
                const XSyncAlarm alarm = reinterpret_cast<XSyncAlarmNotifyEvent&>(event).alarm;
                const bool keyAlarm = std::find(input.keyAlarms.begin(), input.keyAlarms.end(),
                                                alarm) != input.keyAlarms.end();
                keyed = keyed || keyAlarm;
                quiet = quiet || !keyAlarm;
            } else if (event.type == GenericEvent &&
                       event.xcookie.extension == input.extensionOpcode &&
                       XGetEventData(display, &event.xcookie)) {
                moved = true;
                movedAt = static_cast<const XIRawEvent*>(event.xcookie.data)->time;
                XFreeEventData(display, &event.xcookie);
            }
        }
        // A hook removed since its events were sent passes nothing on; events selected before
        // the pointer's rest began came before it.
        if (moved && input.mouseProcedure != nullptr && !input.asking) {
            input.pointers.Note(EventTick(movedAt, now, maxAgeMs, slept));
            PassOnPointer(input, input.pointers.tick);
            StartAsking(input);
        } else if (quiet && input.asking && reportAtOnce) {
            StopAsking(input);
        }
        moved = quiet = false;
    }
    return keyed && input.keyboardProcedure != nullptr && reportAtOnce;
}

void PassOnNewInput(InputConnection& input);

gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto& input = *static_cast<InputConnection*>(data);
    if (ReadEvents(input, 0))
        PassOnNewInput(input);
    return G_SOURCE_CONTINUE;
}

// A key that the server does not repeat while it is held gives no new input: while a key may be
// down, the keyboard's state is asked, and a key held counts now; whether one was.
bool PassOnHeldKey(InputConnection& input) {
    char keys[32] = {};
    XQueryKeymap(input.display.get(), keys);
    bool keyDown = false;
    for (char bits : keys)
        keyDown = keyDown || bits != 0;
    input.keyMayBeDown = keyDown;
    if (keyDown)
        input.keyboardProcedure(kHookAction, GetTickCount());
    return keyDown;
}

// Passes on what came since the hooks last looked.
void PassOnNewInput(InputConnection& input) {
    // The server's idle counters and its clock stand still while the system sleeps. Input found
    // after a suspend is taken to have come before it, as a user who suspends a system stops
    // using it, and so the time asleep counts as time away.
    const uint32_t slept = SleptSince(input.asleepAtLastLook);
    ReadEvents(input, slept);
    input.lastLookTick = GetTickCount();
    const bool keyboards = input.keyboardProcedure != nullptr;
    const bool pointers = input.mouseProcedure != nullptr && input.asking;
    if (!keyboards && !pointers)
        return;
    const InputAnswer answer = AskQuickly(input, keyboards, pointers);
    if (keyboards) {
        if (reportAtOnce && answer.keyboard.found)
            ArmKeyAlarms(input, answer.keyboard.ms);
        if (NoteLatestInput(input.keyboards, answer, answer.keyboard, slept)) {
            input.keyboardProcedure(kHookAction, input.keyboards.tick);
            input.keyMayBeDown = true;
        } else if (input.keyMayBeDown) {
            PassOnHeldKey(input);
        }
    }
    if (pointers)
        PassOnAskedPointer(input, answer, slept);
}

// The idle counters that the server keeps for its master keyboards and pointers.
struct IdleCounters {
    std::vector<XSyncCounter> keyboards, pointers;
};

IdleCounters FindIdleCounters(Display* display, int& syncEventBase) {
    IdleCounters found;
    int errorBase = 0, major = 0, minor = 0;
    if (!XSyncQueryExtension(display, &syncEventBase, &errorBase) ||
        !XSyncInitialize(display, &major, &minor))
        return found;
    int deviceCount = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &deviceCount);
    int counterCount = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &counterCount);
    for (int d = 0; d < deviceCount; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "DEVICEIDLETIME %d", devices[d].deviceid);
        for (int i = 0; i < counterCount; ++i) {
            if (std::strcmp(counters[i].name, name) != 0)
                continue;
            if (devices[d].use == XIMasterKeyboard)
                found.keyboards.push_back(counters[i].counter);
            else if (devices[d].use == XIMasterPointer)
                found.pointers.push_back(counters[i].counter);
        }
    }
    if (counters != nullptr)
        XSyncFreeSystemCounterList(counters);
    if (devices != nullptr)
        XIFreeDeviceInfo(devices);
    return found;
}

// A connection to the toolkit's X server that can select raw events and knows the idle counters
// of its devices, watched by the main loop; null with GetLastError() set when there is none.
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
    IdleCounters counters = FindIdleCounters(display, input->syncEventBase);
    if (counters.keyboards.empty() || counters.pointers.empty()) {
        SetLastError(kInputHookNoIdleCounters);
        return nullptr;
    }
    input->keyboards.counters = std::move(counters.keyboards);
    input->pointers.counters = std::move(counters.pointers);
    input->root = DefaultRootWindow(display);
    // Nothing seen yet: any input of the last twelve days is later.
    input->keyboards.Note(GetTickCount() - (1u << 30));
    input->pointers.Note(GetTickCount() - (1u << 30));
    input->lastLookTick = GetTickCount();
    input->asleepAtLastLook = MillisecondsAsleep();
    input->watch.sourceId =
        g_unix_fd_add(ConnectionNumber(display), G_IO_IN, OnReadable, input.get());
    return input;
}

// Input goes on to the procedures as it comes: what has come so far first, then each keyboard's
// next input through its alarm (armed with the answer to that look) and the pointer's next move as
// an event.
void StartReportingAtOnce(InputConnection& input) {
    PassOnNewInput(input);
    input.asking = false;
    SelectEvents(input);
    XFlush(input.display.get());
}

void StopReportingAtOnce(InputConnection& input) {
    input.asking = true;
    SelectEvents(input);
    DestroyAlarms(input, input.keyAlarms);
    DestroyAlarms(input, input.quietAlarms);
    XFlush(input.display.get());
}

// Installs a hook of one kind: `procedure` becomes the connection's; null with GetLastError() set
// when that cannot be done, or when the pointer's raw moves, which a hook that `takesEvents`
// needs while input is reported at once, cannot be selected. The first read passes on the latest
// input of that kind even if it came before, as a key may be held since then; the tracker counts
// no input older than its own start.
template <typename Procedure>
HookHandle Install(std::unique_ptr<InputHook>& hook, Procedure InputConnection::*slot,
                   Procedure procedure, bool takesEvents) {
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
    if (takesEvents && !CanSelectRawMoves(input))
        return nullptr;
    input.*slot = procedure;
    if (opened != nullptr)
        connection = std::move(opened);
    hook = std::make_unique<InputHook>();
    if (reportAtOnce)
        StartReportingAtOnce(input);
    return hook.get();
}

} // namespace

HookHandle InstallKeyboardHook(KeyboardHookProc procedure, void*) {
    return Install(keyboardHook, &InputConnection::keyboardProcedure, procedure, false);
}

HookHandle InstallMouseHook(MouseHookProc procedure, void*) {
    return Install(mouseHook, &InputConnection::mouseProcedure, procedure, true);
}

HookHandle InstallIdleTimeHook(IdleTimeHookProc procedure, HookFailureProc onFailure, void*) {
    if (idleTimeHook != nullptr) {
        SetLastError(kInputHookInUse);
        return nullptr;
    }
    idleTimeHook = std::make_unique<InputHook>();
    idleTimeHook->idleWatch = WatchCompositorIdleTime(procedure, onFailure);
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
        DestroyAlarms(*connection, connection->keyAlarms);
    } else if (hook == mouseHook.get()) {
        mouseHook.reset();
        connection->mouseProcedure = nullptr;
        connection->asking = true;
        DestroyAlarms(*connection, connection->quietAlarms);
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
    if (connection != nullptr && connection->asking && reportAtOnce)
        StartAsking(*connection);
}

unsigned InputHookRest() {
    return restMs;
}

void ReportPendingInput() {
    if (connection != nullptr)
        PassOnNewInput(*connection);
    if (idleTimeHook != nullptr)
        idleTimeHook->idleWatch->ReportPendingInput();
}

void ReportInputAtOnce(bool atOnce) {
    if (atOnce == reportAtOnce)
        return;
    reportAtOnce = atOnce;
    if (connection == nullptr)
        return;
    if (atOnce)
        StartReportingAtOnce(*connection);
    else
        StopReportingAtOnce(*connection);
}

void DeliverInputHookEvents() {
    // Everything the server sent before answering is then in the connection's queue.
    if (connection != nullptr)
        XSync(connection->display.get(), False);
    ReportPendingInput();
}

} // namespace platform
