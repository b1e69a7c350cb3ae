#include "IdleHook.h"

platform::HookHandle UserIdleTracker::g_hHkKeyboard = nullptr;
platform::HookHandle UserIdleTracker::g_hHkMouse = nullptr;
platform::HookHandle UserIdleTracker::g_hHkIdleTime = nullptr;
uint32_t UserIdleTracker::g_dwLastTick = 0;
int32_t UserIdleTracker::g_mouseLocX = -1;
int32_t UserIdleTracker::g_mouseLocY = -1;
std::function<void(uint32_t, uint32_t)> UserIdleTracker::g_onInputCounted;
std::function<void(uint32_t)> UserIdleTracker::g_onHooksFailed;

UserIdleTracker::UserIdleTracker(void* hInst) : hInstance(hInst) {}

UserIdleTracker::~UserIdleTracker() {
    // Whoever waited for the user's input waited through these hooks.
    platform::ReportInputAtOnce(false);
    if (g_hHkKeyboard != nullptr) {
        platform::RemoveHook(g_hHkKeyboard);
        g_hHkKeyboard = nullptr;
    }
    if (g_hHkMouse != nullptr) {
        platform::RemoveHook(g_hHkMouse);
        g_hHkMouse = nullptr;
    }
    if (g_hHkIdleTime != nullptr) {
        platform::RemoveHook(g_hHkIdleTime);
        g_hHkIdleTime = nullptr;
    }
}

bool UserIdleTracker::Init() {
    if (platform::IsWaylandSession()) {
        if (g_hHkIdleTime == nullptr)
            g_hHkIdleTime =
                platform::InstallIdleTimeHook(IdleTimeTracker, IdleTimeFailed, hInstance);
        g_dwLastTick = platform::GetTickCount();
        return g_hHkIdleTime != nullptr;
    }
    if (g_hHkKeyboard == nullptr)
        g_hHkKeyboard = platform::InstallKeyboardHook(KeyboardTracker, hInstance);
    if (g_hHkMouse == nullptr)
        g_hHkMouse = platform::InstallMouseHook(MouseTracker, hInstance);
    g_dwLastTick = platform::GetTickCount();
    return g_hHkKeyboard != nullptr && g_hHkMouse != nullptr;
}

uint32_t UserIdleTracker::GetLastTickCount() {
    // Hooks that gather input to report it together would otherwise leave the time behind.
    platform::ReportPendingInput();
    return g_dwLastTick;
}

namespace {
// Hooks report in turn, and one may report older input after another reported newer. What is
// not input, but only the latest moment input may have come at, moves the time on untold.
void CountInputAt(uint32_t eventTick, bool input = true) {
    // Ages on the wrapping tick count: the later input is the younger one, however long the
    // user was away before it.
    const uint32_t now = platform::GetTickCount();
    if (now - eventTick >= now - UserIdleTracker::g_dwLastTick)
        return;
    const uint32_t previousTick = UserIdleTracker::g_dwLastTick;
    UserIdleTracker::g_dwLastTick = eventTick;
    if (input && UserIdleTracker::g_onInputCounted)
        UserIdleTracker::g_onInputCounted(previousTick, eventTick);
}
} // namespace

void KeyboardTracker(int code, uint32_t eventTick) {
    if (code == platform::kHookAction)
        CountInputAt(eventTick);
}

void MouseTracker(int code, int32_t x, int32_t y, uint32_t eventTick) {
    if (code != platform::kHookAction)
        return;
    // Buttons and wheel at an unchanged position are no sign of a user at the desk.
    if (x != UserIdleTracker::g_mouseLocX || y != UserIdleTracker::g_mouseLocY) {
        UserIdleTracker::g_mouseLocX = x;
        UserIdleTracker::g_mouseLocY = y;
        CountInputAt(eventTick);
    }
}

void IdleTimeTracker(int code, uint32_t idleMilliseconds) {
    if (code != platform::kHookAction && code != platform::kHookIdleAtMost)
        return;
    CountInputAt(platform::GetTickCount() - idleMilliseconds, code == platform::kHookAction);
}

void IdleTimeFailed(uint32_t errorCode) {
    if (UserIdleTracker::g_onHooksFailed)
        UserIdleTracker::g_onHooksFailed(errorCode);
}
