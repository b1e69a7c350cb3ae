// The global low-level keyboard and mouse hooks, driven by synthetic input through SendInput.
// The system calls a low-level hook only while the installing thread takes messages, so the
// tests pump the message queue until the hook has answered.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <windows.h>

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

class InputHooks : public ::testing::Test {
protected:
    void SetUp() override {
        keyboardCodes.clear();
        mousePoints.clear();
    }
    void TearDown() override {
        platform::RemoveHook(keyboard);
        platform::RemoveHook(mouse);
    }
    platform::HookHandle keyboard = nullptr;
    platform::HookHandle mouse = nullptr;
};

TEST_F(InputHooks, KeyboardHookSeesSyntheticKeys) {
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr) << "error " << platform::GetLastError();
    PressAndReleaseShift();
    ASSERT_TRUE(PumpUntil([] { return keyboardCodes.size() >= 2; }));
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
    INPUT move = {};
    move.type = INPUT_MOUSE;
    move.mi.dx = 25;
    move.mi.dy = 15;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    ASSERT_EQ(SendInput(1, &move, sizeof(INPUT)), 1u);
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

TEST_F(InputHooks, OneHookOfEachKindAtATime) {
    keyboard = platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(platform::InstallKeyboardHook(&NoteKey, platform::GetInstanceHandle()), nullptr);
    mouse = platform::InstallMouseHook(&NoteMouse, platform::GetInstanceHandle());
    EXPECT_NE(mouse, nullptr);
}

} // namespace
