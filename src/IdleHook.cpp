#include "IdleHook.h"

#include "platform/Platform.h"

uint32_t UserIdleTracker::g_dwLastTick = 0;

UserIdleTracker::UserIdleTracker(void* hInst) : hInstance(hInst) {}

UserIdleTracker::~UserIdleTracker() = default;

bool UserIdleTracker::Init() {
    g_dwLastTick = platform::GetTickCount();
    return false;
}

uint32_t UserIdleTracker::GetLastTickCount() { return g_dwLastTick; }
