// The global low-level keyboard and mouse hooks, driven by synthetic input through SendInput.
// While input is reported at once, the hooks pass it on to their procedures through a message to
// the GUI thread, so the tests pump its message queue until the procedure has been called.
#include "IdleHook.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> keyboardCodes;
struct MousePoint {
    int code;
    int32_t x;
    int32_t y;
};
std::vector<MousePoint> mousePoints;

void NoteKey(int code, uint32_t) { keyboardCodes.push_back(code); }
void NoteMouse(int code, int32_t x, int32_t y, uint32_t) { mousePoints.push_back({code, x, y}); }

// Takes the thread's messages for a while: until the condition holds, at most five seconds.
template <typename Condition>
bool PumpUntil(Condition condition) {
    for (int round = 0; round < 500 && !condition(); ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    }
    return condition();
}

void PressAndReleaseShift() {
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_SHIFT;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
}

void MovePointer() {
    INPUT move = {};
    move.type = INPUT_MOUSE;
    move.mi.dx = 25;
    move.mi.dy = 15;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    ASSERT_EQ(SendInput(1, &move, sizeof(INPUT)), 1u);
}

// The threads of this process.
int ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

// Takes the thread's messages for the given time.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start >= milliseconds; });
}

class InputHooks : public ::testing::Test {
protected:
    void SetUp() override {
        keyboardCodes.clear();
        mousePoints.clear();
        platform::ReportInputAtOnce(true);
    }
    void TearDown() override {
        platform::RemoveHook(keyboard);
        platform::RemoveHook(mouse);
        platform::ReportInputAtOnce(false);
    }
    platform::HookHandle keyboard = nullptr;
    platform::HookHandle mouse = nullptr;
};

TEST_F(InputHooks, KeyboardHookSeesSyntheticKeys) {
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr) << "error " << platform::GetLastError();
    PressAndReleaseShift();
    // Keys that come together may come as one call.
    ASSERT_TRUE(PumpUntil([] { return !keyboardCodes.empty(); }));
    for (int code : keyboardCodes)
        EXPECT_EQ(code, platform::kHookAction);

    platform::RemoveHook(keyboard);
    keyboard = nullptr;
    keyboardCodes.clear();
    PressAndReleaseShift();
    PumpUntil([] { return false; });
    EXPECT_TRUE(keyboardCodes.empty());
}

TEST_F(InputHooks, MouseHookSeesThePointerPosition) {
    ASSERT_TRUE(SetCursorPos(10, 10));
    mouse = platform::InstallMouseHook(&NoteMouse, platform::GetInstanceHandle());
    ASSERT_NE(mouse, nullptr) << "error " << platform::GetLastError();
    MovePointer();
    ASSERT_TRUE(PumpUntil([] { return !mousePoints.empty(); }));
    // Where the pointer went, whatever the system's pointer speed made of the move.
    POINT pointer;
    ASSERT_TRUE(GetCursorPos(&pointer));
    const MousePoint& last = mousePoints.back();
    EXPECT_EQ(last.code, platform::kHookAction);
    EXPECT_EQ(last.x, pointer.x);
    EXPECT_EQ(last.y, pointer.y);
    EXPECT_NE(pointer.x, 10);
}

// Input wakes the GUI thread only while it is reported at once; otherwise it waits for a read of
// the time, so that a user at work costs the program nothing.
TEST_F(InputHooks, InputWaitsForAReadUnlessReportedAtOnce) {
    platform::ReportInputAtOnce(false);
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr) << "error " << platform::GetLastError();
    PressAndReleaseShift();
    PumpFor(300);
    EXPECT_TRUE(keyboardCodes.empty()) << "passed on without a read";
    platform::ReportPendingInput();
    EXPECT_FALSE(keyboardCodes.empty()) << "the read";

    keyboardCodes.clear();
    PressAndReleaseShift();
    PumpFor(300);
    platform::ReportInputAtOnce(true);
    EXPECT_TRUE(PumpUntil([] { return !keyboardCodes.empty(); })) << "what waited, at once";
    keyboardCodes.clear();
    PressAndReleaseShift();
    EXPECT_TRUE(PumpUntil([] { return !keyboardCodes.empty(); })) << "new input, at once";
}

TEST_F(InputHooks, OneHookOfEachKindAtATime) {
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle()), nullptr);
    mouse = platform::InstallMouseHook(&NoteMouse, platform::GetInstanceHandle());
    EXPECT_NE(mouse, nullptr);
}

// The system drops a low-level hook that does not answer in time, and the GUI thread may be busy
// for longer: the hooks answer on a thread of their own, and input that comes while the GUI
// thread is held counts at its own time.
TEST_F(InputHooks, InputWhileTheGuiThreadIsHeldCountsAtItsTime) {
    struct Case {
        const char* kind;
        void (*send)();
    };
    ASSERT_TRUE(SetCursorPos(10, 10));
    UserIdleTracker tracker(platform::GetInstanceHandle());
    ASSERT_TRUE(tracker.Init()) << "error " << platform::GetLastError();
    for (Case c : {Case{"keyboard", &PressAndReleaseShift}, Case{"mouse", &MovePointer}}) {
        DWORD sentAt = 0;
        std::thread sender([&] {
            Sleep(300);
            sentAt = GetTickCount();
            c.send();
        });
        // The GUI thread holds on, taking no messages.
        Sleep(2000);
        sender.join();
        const auto late = static_cast<int32_t>(tracker.GetLastTickCount() - sentAt);
        EXPECT_GE(late, 0) << c.kind;
        EXPECT_LT(late, 200) << c.kind;
    }
}

// The hooks' thread runs while a hook is installed, and ends with the last one.
TEST_F(InputHooks, TheHooksThreadEndsWithTheLastHook) {
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    mouse = platform::InstallMouseHook(&NoteMouse, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(ThreadCount(), before + 1);
    platform::RemoveHook(keyboard);
    keyboard = nullptr;
    EXPECT_EQ(ThreadCount(), before + 1);
    platform::RemoveHook(mouse);
    mouse = nullptr;
    EXPECT_EQ(ThreadCount(), before);

    // And starts again with the next.
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr);
    PressAndReleaseShift();
    EXPECT_TRUE(PumpUntil([] { return !keyboardCodes.empty(); }));
}

} // namespace
