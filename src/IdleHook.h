// The activity tracker: records the tick count of the user's last keyboard or mouse input.
#pragma once

#include <cstdint>

class UserIdleTracker {
public:
    explicit UserIdleTracker(void* hInst);
    virtual ~UserIdleTracker();

    // Starts watching global input and restarts the count; false (reason in
    // platform::GetLastError()) when it cannot watch.
    bool Init();
    uint32_t GetLastTickCount();

    static uint32_t g_dwLastTick;

protected:
    void* hInstance;
};
