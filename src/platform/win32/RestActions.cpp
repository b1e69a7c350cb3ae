// Rest actions through the Windows API.
#include "platform/Platform.h"

#include <windows.h>

#include <vector>
#include <wx/translation.h>

namespace platform {
namespace {

using LockWorkStationProc = BOOL(WINAPI*)();
LockWorkStationProc lockWorkStation = nullptr;

bool CallLockWorkStation() { return lockWorkStation() != FALSE; }

// The pending SwitchMonitorOffLater: a timer of the GUI thread, which its main loop runs.
UINT_PTR monitorOffTimer = 0;
std::vector<std::function<void()>> monitorOffFollowUps;

void CALLBACK MonitorOffDue(HWND, UINT, UINT_PTR, DWORD) {
    std::vector<std::function<void()>> followUps;
    followUps.swap(monitorOffFollowUps);
    CancelMonitorOff();
    SetMonitorPower(2);
    for (const std::function<void()>& followUp : followUps)
        followUp();
}

} // namespace

// The system lifts the block on Ctrl+Alt+Del by itself.
bool BlockInput(bool block) { return ::BlockInput(block ? TRUE : FALSE) != FALSE; }

bool IsInputBlockAvailable() { return true; }

bool IsMonitorPowerAvailable() { return true; }

void ProbeMonitorPower(std::function<void()> answered) { answered(); }

void SetMonitorPower(int state) {
    // To every top-level window, as the system's own broadcast, without waiting for the windows
    // of other programs: a hung one would hold the program up.
    ::SendNotifyMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER,
                         static_cast<LPARAM>(state));
}

// Nothing to put back: the broadcast changes no setting.
void RestoreMonitorPower() {}

std::string WhyUnavailable(RestAction action) {
    return action == RestAction::LockWorkStation ? wxTRANSLATE("the system has no LockWorkStation")
                                                 : "";
}

void SwitchMonitorOffLater(unsigned delayMs, std::function<void()> afterwards) {
    if (afterwards)
        monitorOffFollowUps.push_back(std::move(afterwards));
    if (monitorOffTimer == 0)
        monitorOffTimer = SetTimer(nullptr, 0, delayMs, MonitorOffDue);
    // Without a timer the monitor goes off at once rather than never.
    if (monitorOffTimer == 0)
        MonitorOffDue(nullptr, 0, 0, 0);
}

void CancelMonitorOff() {
    if (monitorOffTimer != 0)
        KillTimer(nullptr, monitorOffTimer);
    monitorOffTimer = 0;
    monitorOffFollowUps.clear();
}

// Looked up by name: systems before Windows 2000 lack it. The lock itself returns at once.
void FindLockWorkStation(std::function<void(LockWorkStationFn)> found) {
    lockWorkStation = nullptr;
    if (HMODULE user32 = ::GetModuleHandleA("USER32.DLL"))
        lockWorkStation = reinterpret_cast<LockWorkStationProc>(
            reinterpret_cast<void*>(::GetProcAddress(user32, "LockWorkStation")));
    found(lockWorkStation != nullptr ? &CallLockWorkStation : nullptr);
}

} // namespace platform
