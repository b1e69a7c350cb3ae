// CPU cost of the activity tracker's input path on this process.
//
// 1. The hook procedures alone, called in a loop, per 1000 calls.
// 2. Reads of the time through the X server, as this thread's CPU time per read (a read comes at
//    most once a second): a read asks the keyboards' and the pointers' idle counters and where
//    the pointer is. Input never wakes the program while the user works; only while the period
//    waits for the user's return does the first input after a pause come by itself.
// Run it on an X server with the XTest extension, e.g. `xvfb-run -a build/bench/input_hook_bench`.
// The X server's own work is not counted.
#include "IdleHook.h"
#include "platform/linux/LinuxPlatform.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Report(const char* what, double seconds, int calls) {
    std::printf("%-52s %9.1f us per 1000 calls\n", what, seconds * 1e6 * 1000.0 / calls);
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

// Input given to the server between reads: a read finds it all.
struct Input {
    const char* what;
    void (*give)(Display*, int round);
};

void Keystrokes(Display* input, int round) {
    const KeyCode shift = XKeysymToKeycode(input, XK_Shift_L);
    for (int i = 0; i < 10; ++i)
        XTestFakeKeyEvent(input, shift, (round + i) % 2 == 0, CurrentTime);
    // The key is up at the end, as a held key is asked about at every read.
    XTestFakeKeyEvent(input, shift, False, CurrentTime);
}

void PointerMoves(Display* input, int round) {
    for (int i = 0; i < 100; ++i)
        XTestFakeMotionEvent(input, -1, 100 + (round * 100 + i) % 800, 100 + round % 600,
                             CurrentTime);
}

void ClicksInPlace(Display* input, int) {
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(input, 1, True, CurrentTime);
        XTestFakeButtonEvent(input, 1, False, CurrentTime);
    }
}

void Nothing(Display*, int) {}

void MeasureReads(Display* input) {
    constexpr int kReads = 500;
    const Input inputs[] = {{"a read with no input since the last", Nothing},
                            {"a read after 10 key events", Keystrokes},
                            {"a read after 100 pointer moves", PointerMoves},
                            {"a read after 2 clicks in place", ClicksInPlace}};
    for (const Input& given : inputs) {
        double seconds = 0;
        for (int round = 0; round < kReads; ++round) {
            given.give(input, round);
            XSync(input, False);
            // Apart from the input read before, as the idle counters place input to within a few
            // milliseconds; by then any event the input made has reached the hooks' connection.
            usleep(3000);
            const double start = ThreadCpuSeconds();
            platform::ReportPendingInput();
            seconds += ThreadCpuSeconds() - start;
        }
        std::printf("%-52s %9.1f us per read\n", given.what, seconds * 1e6 / kReads);
    }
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
    platform::HookHandle keyboard = platform::InstallKeyboardHook(KeyboardTracker, nullptr);
    platform::HookHandle mouse = platform::InstallMouseHook(MouseTracker, nullptr);
    if (keyboard == nullptr || mouse == nullptr) {
        std::printf("the input hooks cannot be installed: error %u\n", platform::GetLastError());
        return 1;
    }
    MeasureReads(input);
    platform::RemoveHook(keyboard);
    platform::RemoveHook(mouse);
    XCloseDisplay(input);
    return 0;
}
