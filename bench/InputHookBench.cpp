// CPU cost of the activity tracker's input path on this process, per 1000 input events.
//
// 1. The hook procedures alone, called in a loop.
// 2. Synthetic input (XTest) through the X server and the XInput 2 hooks into the procedures,
//    measured as this thread's CPU time: single events after a quiet spell, through the GLib
//    main loop (each is passed on at once and then lets the connection rest; a mouse event costs
//    one pointer query), and events that came together, read at once as a read of the time
//    does. While the hooks' connection rests the pointer's events are off, and a read costs the
//    same whatever the number of moves.
// Run it on an X server with the XTest extension, e.g. `xvfb-run -a build/bench/input_hook_bench`.
// The X server's own work is not counted.
#include "IdleHook.h"
#include "platform/linux/LinuxPlatform.h"

#include <cstdio>
#include <ctime>
#include <glib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>

namespace {

constexpr int kEvents = 20000;
// Each single event is followed by the hook's rest of ten seconds.
constexpr int kSingleEvents = 3;
constexpr unsigned kThroughTheRestMs = 10100;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Report(const char* what, double seconds, int events, int pointerQueries = -1) {
    std::printf("%-52s %9.1f us per 1000 events", what, seconds * 1e6 * 1000.0 / events);
    if (pointerQueries >= 0)
        std::printf(", %6.1f pointer queries per 1000", pointerQueries * 1000.0 / events);
    std::printf("\n");
}

void MeasureProcedures() {
    constexpr int kCalls = 10000000;
    double start = ThreadCpuSeconds();
    for (int i = 0; i < kCalls; ++i)
        KeyboardTracker(platform::kHookAction, static_cast<uint32_t>(i));
    Report("KeyboardTracker alone", ThreadCpuSeconds() - start, kCalls);

    start = ThreadCpuSeconds();
    for (int i = 0; i < kCalls; ++i)
        MouseTracker(platform::kHookAction, i & 1023, 7, static_cast<uint32_t>(i));
    Report("MouseTracker alone, pointer moved", ThreadCpuSeconds() - start, kCalls);

    start = ThreadCpuSeconds();
    for (int i = 0; i < kCalls; ++i)
        MouseTracker(platform::kHookAction, 5, 7, static_cast<uint32_t>(i));
    Report("MouseTracker alone, pointer in place", ThreadCpuSeconds() - start, kCalls);
}

// The tracker's procedures, counted.
int keyboardCalls = 0;
int mouseCalls = 0;

void CountingKeyboardTracker(int code, uint32_t eventTick) {
    ++keyboardCalls;
    KeyboardTracker(code, eventTick);
}

void CountingMouseTracker(int code, int32_t x, int32_t y, uint32_t eventTick) {
    ++mouseCalls;
    MouseTracker(code, x, y, eventTick);
}

// Runs the main loop until `done`, and returns the CPU time that took.
template <typename Done> double RunMainLoopUntil(Done done) {
    double start = ThreadCpuSeconds();
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
    return ThreadCpuSeconds() - start;
}

// Runs the main loop for a while longer than the hook's rest after passing on input, so that
// the rest's end is counted with the event that began it; returns the CPU time that took.
double RunMainLoopThroughTheRest() {
    bool over = false;
    g_timeout_add(
        kThroughTheRestMs,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    return RunMainLoopUntil([&] { return over; });
}

struct Pointer {
    int x, y;
};

// A different place for every event, so that every one moves the pointer.
Pointer PlaceOf(int event) {
    return Pointer{100 + event % 800, 100 + (event / 800) % 600};
}

bool PointerSeenAt(Pointer place) {
    return UserIdleTracker::g_mouseLocX == place.x && UserIdleTracker::g_mouseLocY == place.y;
}

void MeasureThroughTheServer(Display* input) {
    const KeyCode shift = XKeysymToKeycode(input, XK_Shift_L);

    // A keystroke, press and release, is two events, read together or one at once and the other
    // at the rest's end; the key is up again before it could repeat.
    double seconds = 0;
    for (int i = 0; i < kSingleEvents; ++i) {
        const int target = keyboardCalls + 1;
        XTestFakeKeyEvent(input, shift, True, CurrentTime);
        XTestFakeKeyEvent(input, shift, False, CurrentTime);
        XFlush(input);
        seconds += RunMainLoopUntil([&] { return keyboardCalls >= target; });
        seconds += RunMainLoopThroughTheRest();
    }
    Report("keyboard, single keystrokes", seconds, 2 * kSingleEvents);

    // Every other event presses the key; the key is up at the end.
    keyboardCalls = 0;
    for (int i = 0; i < kEvents; ++i)
        XTestFakeKeyEvent(input, shift, i % 2 == 0, CurrentTime);
    XSync(input, False);
    double start = ThreadCpuSeconds();
    platform::DeliverInputHookEvents();
    Report("keyboard, events together", ThreadCpuSeconds() - start, kEvents);

    seconds = 0;
    mouseCalls = 0;
    for (int i = 0; i < kSingleEvents; ++i) {
        Pointer place = PlaceOf(i);
        XTestFakeMotionEvent(input, -1, place.x, place.y, CurrentTime);
        XFlush(input);
        seconds += RunMainLoopUntil([&] { return PointerSeenAt(place); });
        seconds += RunMainLoopThroughTheRest();
    }
    Report("pointer moves, single events", seconds, kSingleEvents, mouseCalls);

    // One move passed on begins a rest, in which the pointer's events are off: a read asks the
    // server whether there was input and where the pointer is, however many moves there were.
    const Pointer first = PlaceOf(kSingleEvents);
    XTestFakeMotionEvent(input, -1, first.x, first.y, CurrentTime);
    XFlush(input);
    RunMainLoopUntil([&] { return PointerSeenAt(first); });
    mouseCalls = 0;
    for (int i = 1; i <= kEvents; ++i) {
        Pointer place = PlaceOf(kSingleEvents + i);
        XTestFakeMotionEvent(input, -1, place.x, place.y, CurrentTime);
    }
    XSync(input, False);
    start = ThreadCpuSeconds();
    platform::DeliverInputHookEvents();
    std::printf("%-52s %9.1f us for %d events, %d pointer queries\n",
                "pointer moves during a rest, one read", (ThreadCpuSeconds() - start) * 1e6,
                kEvents, mouseCalls);
    if (!PointerSeenAt(PlaceOf(kSingleEvents + kEvents)))
        std::printf("the last pointer move was not seen\n");
}

} // namespace

int main() {
    MeasureProcedures();

    Display* input = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (input == nullptr || !XTestQueryExtension(input, &eventBase, &errorBase, &major, &minor)) {
        std::printf("no X server with XTest: the input path through the server is not measured\n");
        return 0;
    }
    platform::HookHandle keyboard = platform::InstallKeyboardHook(CountingKeyboardTracker, nullptr);
    platform::HookHandle mouse = platform::InstallMouseHook(CountingMouseTracker, nullptr);
    if (keyboard == nullptr || mouse == nullptr) {
        std::printf("the input hooks cannot be installed: error %u\n", platform::GetLastError());
        return 1;
    }
    MeasureThroughTheServer(input);
    platform::RemoveHook(keyboard);
    platform::RemoveHook(mouse);
    XCloseDisplay(input);
    return 0;
}
