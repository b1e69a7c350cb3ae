// Helpers shared by the files of the Linux backend.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace platform {

// Sets the code that GetLastError() returns on this thread.
void SetLastError(uint32_t code);

// Runs the action on the GUI thread, from its main loop, soon after; callable from any thread.
void RunFromMainLoop(std::function<void()> action);

// The toolkit's own X connection (GUI thread only); null when GDK is not on X11.
Display* ToolkitDisplay();

// Why the monitor cannot be switched, for the user (see WhyUnavailable).
std::string WhyNoMonitorPower();

// Whether a screen locker reports that it holds the session (GUI thread). The first call starts
// watching the lockers on the session bus; when one starts to hold the session, the input block
// is lifted.
bool IsSessionLocked();

// Asks the lock services in turn to lock the session, without waiting for them (a request still
// under way is dropped); `done`, when not empty, runs on the GUI thread with whether one locked.
// false when there is no bus to ask.
bool RequestSessionLock(std::function<void(bool locked)> done);

// How long the GUI thread's main loop may stand still while input is blocked before the block is
// lifted, so that a hung program never locks the user out (10 s; the tests shorten it).
void SetMainLoopStallLimit(unsigned milliseconds);

// Error codes of the input hooks, besides the X protocol error code (1 to 255) of a refused
// selection.
constexpr uint32_t kInputHookNoDisplay = 256; // no connection to the X server
constexpr uint32_t kInputHookNoXInput2 = 257; // the X server lacks XInput 2
constexpr uint32_t kInputHookInUse = 258;     // a hook of that kind is installed already
// No service of the compositor tells the user's idle time (in a Wayland session).
constexpr uint32_t kInputHookNoIdleTimeService = 259;
// The X server keeps no idle time for each master keyboard and pointer (SYNC's DEVICEIDLETIME).
constexpr uint32_t kInputHookNoIdleCounters = 260;

// A watch of the compositor's idle time that calls its procedure (see InstallIdleTimeHook); the
// compositor's service is let go when it is deleted.
class CompositorIdleWatch {
public:
    virtual ~CompositorIdleWatch() = default;
    // A read of the time: reports what the service left untold, if anything.
    virtual void ReportPendingInput() {}
};

// Looks, in the background, for the first service that answers, in this order: GNOME's idle
// monitor (watches that the compositor fires), then the compositor's Wayland protocols
// (ext_idle_notifier_v1, then KWin's org_kde_kwin_idle), then the freedesktop screen saver's idle
// time (asked once a second). Each has its own time limit; where none answers, `onFailure` is
// called with kInputHookNoIdleTimeService. The watch reports through `procedure` once a service
// has answered.
std::unique_ptr<CompositorIdleWatch> WatchCompositorIdleTime(IdleTimeHookProc procedure,
                                                             HookFailureProc onFailure);

// Connects, on a thread of its own, to the Wayland compositor named by WAYLAND_DISPLAY and asks
// it for idle notifications; then, on the GUI thread, `answered` is called with the watch, or
// with null when the compositor offers none or does not answer in time. Deleting the returned
// search object drops it, `answered` uncalled.
class WaylandIdleSearch {
public:
    virtual ~WaylandIdleSearch() = default;
};
std::unique_ptr<WaylandIdleSearch>
FindWaylandIdleTime(IdleTimeHookProc procedure,
                    std::function<void(std::unique_ptr<CompositorIdleWatch>)> answered);

// How long input must pause before the hooks take it as a pause: the pointer's moves come as
// events again after such a pause while input is reported at once, and the compositor is asked
// to report pauses of that length (10 s; the tests shorten it).
void SetInputHookRest(unsigned milliseconds);
unsigned InputHookRest();

// The milliseconds the system has spent suspended since it started: the tick count's clock runs
// on while it sleeps, the monotonic clock (MonotonicMilliseconds, and the X server's) does not.
uint32_t MillisecondsAsleep();

// How long the system slept since `asleepBefore`, a MillisecondsAsleep() reading that is moved on
// to now: 0 below a second, which reading the two clocks one after the other may give, and where
// the monotonic clock runs faster than the tick count, as tests may make it.
uint32_t SleptSince(uint32_t& asleepBefore);

// The user's autostart entry that starts the program file at this path (see SetStartAtLogin).
std::string StartAtLoginEntry(const std::string& programFile);

// For tests: moves the tick count on as a suspend of the system of that length would.
void AddTimeAsleep(uint32_t milliseconds);

// A source of the user's business (see QueryBusiness) that listens to the desktop from its making
// to its end, on the GUI thread's main loop.
class BusinessSource {
public:
    virtual ~BusinessSource() = default;
    // Adds what it tells now; `settled` goes false while its first answer is awaited.
    virtual void Tell(BusyState& state) const = 0;
};

// How long a source may take for its first answer before it counts as telling nothing.
constexpr unsigned kBusinessAnswerMs = 1000;

// The window that has the focus on the toolkit's X server (of X and XWayland programs alike),
// through _NET_ACTIVE_WINDOW and its _NET_WM_STATE; null where the program is not on X.
std::unique_ptr<BusinessSource> ListenToFocusedXWindow();

// The windows of a wlroots compositor (sway and others) through
// zwlr_foreign_toplevel_management_v1; null where WAYLAND_DISPLAY names no compositor. One that
// does not offer the protocol tells nothing.
std::unique_ptr<BusinessSource> ListenToWaylandToplevels();

// The desktops' do-not-disturb: the notification service's (KDE Plasma's Inhibited, dunst's
// paused), GNOME's show-banners, XFCE's xfce4-notifyd /do-not-disturb.
std::unique_ptr<BusinessSource> ListenToDoNotDisturb();

// Cameras are the files named video* of this folder (/dev; tests point it elsewhere).
void SetCameraFolder(const std::string& folder);

// A program's name for the user from its application id: the name of its menu entry where it
// has one, else the id.
std::string ProgramNameOf(const std::string& applicationId);

// Waits until the X server has sent the input hooks every event it has generated so far, then
// passes on what the hooks have not passed on yet, as a read of the time does. For tests and
// measurements.
void DeliverInputHookEvents();

} // namespace platform
