// The activity tracker: records the tick count of the user's last keyboard or mouse input
// anywhere on the desktop. The state is class-wide: one tracker at a time.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>

class UserIdleTracker {
public:
    explicit UserIdleTracker(void* hInst);
    // Removes the hooks; the time and the last mouse position stay.
    virtual ~UserIdleTracker();
    UserIdleTracker(const UserIdleTracker&) = delete;
    UserIdleTracker& operator=(const UserIdleTracker&) = delete;

    // Installs whichever hook is missing and restarts the count; false (reason in
    // platform::GetLastError()) unless both hooks are in place. In a Wayland session, where the
    // X server sees little of the user's input, the compositor's idle time takes the place of
    // both hooks; its services answer later, and g_onHooksFailed tells if none does.
    bool Init();
    // The tick count of the latest counted input, or of Init if there was none since.
    uint32_t GetLastTickCount();

    static platform::HookHandle g_hHkKeyboard;
    static platform::HookHandle g_hHkMouse;
    static platform::HookHandle g_hHkIdleTime;
    static uint32_t g_dwLastTick;
    static int32_t g_mouseLocX;
    static int32_t g_mouseLocY;
    // Told whenever input moves the last input on, with the tick counts of the input before it
    // and of this input; nobody by default.
    static std::function<void(uint32_t previousTick, uint32_t inputTick)> g_onInputCounted;
    // Told, with the error code, when an installed hook turns out not to work after all (no
    // service of the compositor answers); nobody by default.
    static std::function<void(uint32_t errorCode)> g_onHooksFailed;

protected:
    void* hInstance;
};

// The hook procedures: every keyboard event counts, a mouse event only when the pointer has moved.
// Input counts at the tick count of its event, which hooks that report events together give
// after the event; the last input never moves back.
void KeyboardTracker(int code, uint32_t eventTick);
void MouseTracker(int code, int32_t x, int32_t y, uint32_t eventTick);
// The compositor's idle time moves the last input to now minus that time, never back before the
// input already counted (or the restart of the count). It cannot tell a click from a movement:
// every input counts. The most the idle time can be (platform::kHookIdleAtMost) moves it on as
// well, but is no input of its own.
void IdleTimeTracker(int code, uint32_t idleMilliseconds);
// Passes a failure of the compositor's idle time on to g_onHooksFailed.
void IdleTimeFailed(uint32_t errorCode);
