#include "platform/Platform.h"

#include <windows.h>

namespace platform {

bool BlockInput(bool block) { return ::BlockInput(block ? TRUE : FALSE) != FALSE; }

bool IsMonitorPowerAvailable() { return true; }

void SetMonitorPower(int state) {
    SendMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, static_cast<LPARAM>(state));
}

LockWorkStationFn FindLockWorkStation() {
    static BOOL(WINAPI * lockWorkStation)() = nullptr;
    HMODULE user32 = GetModuleHandleA("USER32.DLL");
    if (user32 == nullptr)
        return nullptr;
    lockWorkStation = reinterpret_cast<BOOL(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(user32, "LockWorkStation")));
    if (lockWorkStation == nullptr)
        return nullptr;
    return [] { return lockWorkStation() != FALSE; };
}

} // namespace platform
