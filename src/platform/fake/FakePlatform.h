// Control and inspection of the recording fake backend, for the tests.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace platform::fake {

// Every call to a service with a visible effect, in order, as text:
// "BlockInput(1)", "MonitorPower(2)", "MonitorOffLater(500)", "RestoreMonitorPower()" (only
// while a MonitorPower(2) has left something to put back: no MonitorPower(-1) or restore since),
// "Lock()", "Balloon(title|text|5000)", "MessageBox(text|caption)", "InstallKeyboardHook",
// "InstallMouseHook",
// "RemoveHook(keyboard)", "RemoveHook(mouse)", "InstallIdleTimeHook", "RemoveHook(idle time)".
// The on-screen timer window: "OsdCreate(left,top,width,height)", "OsdShow(1)", "OsdLayered(1)"
// (only when the mode changes), "OsdOpacity(127)", "OsdDestroy()", "OsdClosed()" (closed by
// the user or the system, see CloseOsdWindow), and
// "OsdPaint(text|BBGGRR|BBGGRR)" (text colour, background colour in hex) wherever the window is
// painted: when shown and on every repaint request while shown. "Announce(title)" for a window
// announced to screen readers.
std::vector<std::string>& Calls();

// The tray icon as SetTrayIcon last showed it, kept apart from Calls() as it changes at every
// tick; not shown again after RemoveTrayIcon.
struct TrayIconState {
    bool shown = false;
    std::string tooltip;
};
const TrayIconState& TrayIcon();

// What the services answer; Reset() restores the defaults below. WhyUnavailable answers "no
// input block here", "no monitor power here" and "no session lock here".
struct Answers {
    uint32_t tickCount = 0;
    // The timers' clock, apart from the tick count so that a test can move one alone.
    int64_t monotonicMilliseconds = 0;
    std::string programFilePath;
    std::optional<std::string> programFileVersion = std::string("1.0.2.56");
    uint32_t lastError = 0;
    bool isNt = true;
    unsigned majorVersion = 6;
    bool blockInputResult = true;
    bool monitorPowerAvailable = true;
    bool lockAvailable = true;
    bool notificationAreaAvailable = true;
    bool balloonResult = true;
    uint32_t balloonError = 0;
    // Whether the input hooks can be installed; hookError is the error code of a refusal.
    bool keyboardHookResult = true;
    bool mouseHookResult = true;
    uint32_t hookError = 0;
    // A Wayland session: the compositor's idle time, whether its hook can be installed, and
    // whether input can be blocked there.
    bool waylandSession = false;
    bool idleTimeHookResult = true;
    bool inputBlockAvailable = true;
    bool osdWindowCreated = true;        // false: CreateOsdWindow fails
    bool layeredWindowsAvailable = true; // false: FindSetLayeredWindowAttributes finds nothing
    int screenWidth = 1280;
    int screenHeight = 1024;
    // Runs inside ShowMessageBox, where a real box would run a nested message loop.
    std::function<void()> onMessageBox;
    // The user's start-at-login entry: whether it is there, and the reason a change fails with
    // (none: it succeeds and the entry follows).
    bool startAtLogin = false;
    std::string startAtLoginError;
    // What the desktop's sources of the user's business tell. As on the system, QueryBusiness
    // answers the sources that are listened to only while ListenForBusiness is on; the camera
    // at any time.
    BusyState business;
};
Answers& Set();

// Clears the calls and restores the default answers.
void Reset();

// Closes the on-screen timer window as the user or the system would: it goes without its owner
// being told.
void CloseOsdWindow();

// The delay of a pending SwitchMonitorOffLater runs out: the monitor goes off ("MonitorPower(2)")
// and the follow-ups run. Nothing when none is pending (CancelMonitorOff and Reset drop it).
void ElapseMonitorOffDelay();

// Runs the quit action registered through WatchQuitSignals, as a signal would.
void RaiseQuitSignal();

// Runs the action registered through WatchSystemResume, as the system's wakeup from a suspend
// would.
void ResumeSystem();

// A notification area comes or goes: the answer changes, and the watch is told.
void SetNotificationArea(bool available);

// Input as the system would report it to the installed hooks; nothing happens without one.
void FireKeyboardEvent(int code = 0);
void FireMouseEvent(int32_t x, int32_t y, int code = 0);
// The compositor's idle time as its service would report it to the installed hook.
void FireIdleTime(uint32_t idleMilliseconds, int code = 0);
// The installed idle-time hook finds, later, that no service of the compositor answers.
void FailIdleTimeHook(uint32_t errorCode);

// Whether input is reported as it comes (ReportInputAtOnce), rather than at reads of the time.
bool IsInputReportedAtOnce();

// Whether ListenForBusiness is on, and how often QueryBusiness was asked since Reset().
bool IsListeningForBusiness();
int BusinessQueries();

// Whether a hook of that kind is installed.
bool IsKeyboardHookInstalled();
bool IsMouseHookInstalled();
bool IsIdleTimeHookInstalled();

// What the windows told screen readers (SetAccessibleName, SetAccessibleDescription,
// SetAccessibleRole); empty where nothing was told. Reset() forgets it.
struct AccessibleInfo {
    std::string name;
    std::string description;
    std::string role; // "dialog", "notification" or "link"
};
AccessibleInfo Accessible(const wxWindow& window);

} // namespace platform::fake
