// Rest actions through the Windows API.
#include "platform/Platform.h"

#include <windows.h>

namespace platform {
namespace {

using LockWorkStationProc = BOOL(WINAPI*)();
LockWorkStationProc lockWorkStation = nullptr;

bool CallLockWorkStation() { return lockWorkStation() != FALSE; }

} // namespace

// The system lifts the block on Ctrl+Alt+Del by itself.
bool BlockInput(bool block) { return ::BlockInput(block ? TRUE : FALSE) != FALSE; }

bool IsInputBlockAvailable() { return true; }

bool IsMonitorPowerAvailable() { return true; }

void SetMonitorPower(int state) {
    ::SendMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, static_cast<LPARAM>(state));
}

// Nothing to put back: the broadcast changes no setting.
void RestoreMonitorPower() {}

std::string WhyUnavailable(RestAction action) {
    return action == RestAction::LockWorkStation ? "the system has no LockWorkStation" : "";
}

// Looked up by name: systems before Windows 2000 lack it.
LockWorkStationFn FindLockWorkStation() {
    lockWorkStation = nullptr;
    if (HMODULE user32 = ::GetModuleHandleA("USER32.DLL"))
        lockWorkStation = reinterpret_cast<LockWorkStationProc>(
            reinterpret_cast<void*>(::GetProcAddress(user32, "LockWorkStation")));
    return lockWorkStation != nullptr ? &CallLockWorkStation : nullptr;
}

} // namespace platform
