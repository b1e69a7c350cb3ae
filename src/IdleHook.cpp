#include "IdleHook.h"

platform::HookHandle UserIdleTracker::g_hHkKeyboard = nullptr;
platform::HookHandle UserIdleTracker::g_hHkMouse = nullptr;
platform::HookHandle UserIdleTracker::g_hHkIdleTime = nullptr;
uint32_t UserIdleTracker::g_dwLastTick = 0;
int32_t UserIdleTracker::g_mouseLocX = -1;
int32_t UserIdleTracker::g_mouseLocY = -1;

UserIdleTracker::UserIdleTracker(void* hInst) : hInstance(hInst) {}

UserIdleTracker::~UserIdleTracker() {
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
            g_hHkIdleTime = platform::InstallIdleTimeHook(IdleTimeTracker, hInstance);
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

void KeyboardTracker(int code) {
    if (code == platform::kHookAction)
        UserIdleTracker::g_dwLastTick = platform::GetTickCount();
}

void MouseTracker(int code, int32_t x, int32_t y) {
    if (code != platform::kHookAction)
        return;
    // Buttons and wheel at an unchanged position are no sign of a user at the desk.
    if (x != UserIdleTracker::g_mouseLocX || y != UserIdleTracker::g_mouseLocY) {
        UserIdleTracker::g_mouseLocX = x;
        UserIdleTracker::g_mouseLocY = y;
        UserIdleTracker::g_dwLastTick = platform::GetTickCount();
    }
}

void IdleTimeTracker(int code, uint32_t idleMilliseconds) {
    if (code != platform::kHookAction)
        return;
    // Tick counts wrap: the signed 32-bit difference tells which is later.
    uint32_t lastInput = platform::GetTickCount() - idleMilliseconds;
    if (static_cast<int32_t>(lastInput - UserIdleTracker::g_dwLastTick) > 0)
        UserIdleTracker::g_dwLastTick = lastInput;
}
