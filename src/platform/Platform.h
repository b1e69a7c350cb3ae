// The operating-system services Pausewell uses, behind one interface.
//
// Three backends implement it: linux/ (X11, D-Bus), win32/ (the Windows API) and fake/ (records
// every call for the tests). CMake links exactly one of them. Nothing outside this folder includes
// X11, GLib/GDK or Windows headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxBitmapBundle;
class wxIcon;
class wxMenu;
class wxTaskBarIcon;
class wxTopLevelWindow;
class wxWindow;

namespace platform {

// --- Process --------------------------------------------------------------------------------

// Called from main() before the toolkit starts (on Linux: forces GDK's X11 backend).
void PrepareToolkit();

// Calls onQuit on the GUI thread when the process is asked to terminate (SIGTERM, SIGINT,
// SIGHUP on Linux). The handler itself does no work in signal context. A later call replaces
// the action; an empty one leaves the request unanswered.
void WatchQuitSignals(std::function<void()> onQuit);

// Calls onLoss on the GUI thread when the connection to the X server breaks (the server went,
// as at the end of a session), just before the toolkit ends the process; does nothing where
// there is no such connection (Windows). A later call replaces the action; an empty one does
// nothing.
void WatchDisplayLoss(std::function<void()> onLoss);

// Full path of the running program file in UTF-8 ("" when it cannot be found).
std::string ProgramFilePath();

// The fixed file version of the program file as "major.minor.build.revision"; "" when the file
// carries none or it cannot be read; no value when the system's version functions are missing.
std::optional<std::string> ProgramFileVersion();

// The program's module instance handle (null where the system has no such thing).
void* GetInstanceHandle();

// Claims the program's one instance in the user's session, before the toolkit starts. true: this
// process has it, and onAnotherStart runs on the GUI thread, from the main loop, whenever the
// program is started again in the session. false: a running process has it and has been asked to
// come forward; this one should end. Where the session gives no means to tell (no session bus on
// Linux), true: the program runs.
bool ClaimSingleInstance(std::function<void()> onAnotherStart);

// Gives what is still on its way to other programs (a monitor switched back on at a quit) a
// moment to reach them, at most a couple of seconds; called once the main loop has ended.
void FinishPendingRequests();

// --- Time -----------------------------------------------------------------------------------

// Milliseconds since the system started, 32 bits, wrapping after about 49.7 days. Time spent
// suspended counts.
uint32_t GetTickCount();

// Milliseconds on a steady clock that stands still while the system is suspended, as the
// toolkit's timers do, from an arbitrary start. The schedule keeps to it.
int64_t MonotonicMilliseconds();

// Calls onResume on the GUI thread soon after the system wakes from a suspend of a second or more
// (not when the clock is merely set), once the input hooks have passed on the input that came
// before; never on Windows, where the hooks pass input on as it comes. A later call replaces the
// action; an empty one stops the watch.
void WatchSystemResume(std::function<void()> onResume);

// The code of the last failed platform call on this thread.
uint32_t GetLastError();

// --- System version -------------------------------------------------------------------------

struct OsVersion {
    bool isNt = false;  // an NT-family system (Linux answers like a current one)
    unsigned major = 0; // major version; above 4 means layered windows and balloons exist
};
OsVersion QueryOsVersion();

// --- Rest actions ---------------------------------------------------------------------------

// true blocks keyboard and mouse input of the desktop until a call with false. Ctrl+Alt+Del
// lifts the block as well. Returns false when the block could not be set or lifted. Where a
// screen locker needs the input for itself (Linux), the block stands aside while it holds the
// session, which keeps the user out as well: true then only lifts the block, and a call with
// true after the unlock blocks again.
bool BlockInput(bool block);

// Whether the monitor can be switched off and on at all. Where services of other programs tell
// it (a Wayland compositor's), as ProbeMonitorPower last found: true until it has answered.
bool IsMonitorPowerAvailable();

// Asks the services that switch the monitor whether they can, without waiting for them:
// `answered` runs on the GUI thread once they have answered or their time limit has passed
// (at once where nothing needs asking); IsMonitorPowerAvailable and
// WhyUnavailable(RestAction::MonitorPower) tell the answer from then on.
void ProbeMonitorPower(std::function<void()> answered);

// The monitor power broadcast: 2 switches the monitor off, -1 on. Sent without waiting for the
// services that carry it out.
void SetMonitorPower(int state);

// Puts back what SetMonitorPower changed in the display's power settings to switch the monitor
// off (on Linux: DPMS that the user had off, or a Wayland compositor's outputs or power saving),
// as -1 would; nothing where it changed none.
void RestoreMonitorPower();

// The rest actions that a system may lack.
enum class RestAction { BlockInput, MonitorPower, LockWorkStation };

// Why the system lacks the rest action, in a few words for the user ("no screen locker
// answers"), in English and marked for translation (the caller translates it); "" when nothing
// is known against it.
std::string WhyUnavailable(RestAction action);

// Switches the monitor off as SetMonitorPower(2) does, delayMs from now, on the GUI thread's main
// loop, and then calls `afterwards` there (when it is not empty); the caller goes on at once.
// While one is pending a further call joins it: the monitor goes off once, at the time set first,
// and each call's follow-up runs after it in the order of the calls.
void SwitchMonitorOffLater(unsigned delayMs, std::function<void()> afterwards);

// Drops a pending SwitchMonitorOffLater with its follow-ups; nothing when none is pending.
void CancelMonitorOff();

// Locks the session, without waiting for the service that does it; true when the request went
// out (where the system locks by itself: when it locked).
using LockWorkStationFn = bool (*)();

// Looks up the session-lock function at start, without waiting for the services: `found` runs
// on the GUI thread once they have answered or their time limit has passed (at once where
// nothing needs asking), with the function, or null when the system offers none.
void FindLockWorkStation(std::function<void(LockWorkStationFn)> found);

// --- User interface -------------------------------------------------------------------------

// A message box with an OK button, centred, without parent (wxOK | wxCENTRE).
void ShowMessageBox(const std::string& text, const std::string& caption);

// Makes a window that the toolkit owns through its parent a top-level window of its own for the
// window manager: on X11 the toolkit marks a dialog as transient for its parent, and window
// managers (GNOME's) bring a minimized parent back whenever such a window appears. On Windows an
// owned window appears without touching its owner: nothing to do.
void DetachFromParentWindow(wxTopLevelWindow& window);

// Whether the window sits minimized, as the window manager has it. (The toolkit's own flag goes
// astray on X11 for a window minimized before it first reached the screen.)
bool IsWindowMinimized(wxTopLevelWindow& window);

// An icon resource of the program by its name ("ICON_MAIN", "ICON_TRAY_0" ... "ICON_TRAY_100").
// An unknown name gives an invalid icon.
wxIcon LoadIconResource(const std::string& name);

// The same icon in every size the program carries, for a window that takes the size its display
// scaling asks for (on Windows the notification area's 16, 20, 24 or 32 pixels); where the
// platform keeps one size, that one. An unknown name gives an empty bundle.
wxBitmapBundle LoadIconBundle(const std::string& name);

// Whether a notification area (system tray) is there to show the program's icon: on Linux an
// XEmbed one, or a StatusNotifierWatcher on the session bus with a host registered.
bool IsNotificationAreaAvailable();
// Calls onChange on the GUI thread whenever a notification area comes or goes; never on Windows,
// where the shell's area comes back with the shell. A later call replaces the action; an empty
// one stops the calls.
void WatchNotificationArea(std::function<void()> onChange);

// Shows the program's icon in the notification area with this picture and tooltip (its first
// line a title, the rest its text), or changes them. Where a StatusNotifierWatcher with a host
// is on the session bus (Linux), the icon is shown there as a StatusNotifierItem, the native kind
// of icon on such desktops, and the toolkit's own icon is not shown; elsewhere the toolkit's icon
// shows it. The item's click sends wxEVT_TASKBAR_LEFT_DCLICK to the icon, and each command of
// its menu (made once by menu) a wxEVT_MENU with the command's id. Where the host goes, or the
// watcher refuses the item, the toolkit's icon takes over; a host that comes back gets the item
// again. false when the icon
// could not be shown.
bool SetTrayIcon(wxTaskBarIcon& icon, const wxBitmapBundle& picture, const std::string& tooltip,
                 const std::function<wxMenu*()>& menu);

// Takes the icon out of the notification area; called before the icon goes.
void RemoveTrayIcon(wxTaskBarIcon& icon);

// A warning balloon at the given tray icon for timeoutMs, shown without waiting for the system:
// where it refuses, or does not answer within its time limit, onRefused runs on the GUI thread,
// from the main loop (never inside this call), with the system's error code. A refusal still to
// come is not told once the icon has been removed (RemoveTrayIcon).
void ShowBalloon(wxTaskBarIcon& icon, const std::string& title, const std::string& text,
                 unsigned timeoutMs, std::function<void(uint32_t error)> onRefused);

// --- Accessibility --------------------------------------------------------------------------
// What screen readers are told about the windows and controls beyond what the toolkit tells
// them: AT-SPI through the toolkit's accessible objects on Linux, Active Accessibility on Windows.

// What a window is to a screen reader, where the toolkit tells it otherwise.
enum class AccessibleRole {
    Dialog,       // a dialog, read out with its texts when it takes the focus
    Notification, // an alert that appears without taking the focus, read out as it appears
    Link,         // a hyperlink (GTK's link button tells it is a push button)
};
void SetAccessibleRole(wxWindow& window, AccessibleRole role);

// Keeps a link readable: where the theme's link colour stands out from its window's background by
// less than 4.5:1 (the least contrast for text), the link takes a lighter or darker colour of the
// same hue that does. Where the system draws links in its own colours (Windows), nothing to do.
void KeepLinkReadable(wxWindow& link);

// Stacks the window's children in the toolkit's tab order. On Windows a label's access key moves
// the focus to the next window in the stacking order; GTK follows the tab order itself.
void StackChildrenInTabOrder(wxWindow& parent);

// The name a screen reader reads for the control, in place of the one the toolkit gives it (its
// label or text). For a control made of several native parts, the part that takes the focus.
void SetAccessibleName(wxWindow& control, const std::string& name);

// What a screen reader reads after a window's name and role: a notification's message.
void SetAccessibleDescription(wxWindow& window, const std::string& description);

// Tells screen readers that the window has just appeared without the focus (after
// ShowWithoutActivating), so that they read it out. On Linux the notification role does so.
void AnnounceShownWithoutFocus(wxTopLevelWindow& window);

// --- Global input hooks ---------------------------------------------------------------------
// Hooks that see the keyboard and mouse input of the whole desktop, not only the program's own
// windows. Their procedures run on the GUI thread, inside its main loop or ReportPendingInput,
// and must only note the input and return: the event goes on to its window in any case. A
// procedure must not install or remove hooks. One hook of each kind at a time. Input may be
// reported late, at the latest when ReportPendingInput is called (at once only while
// ReportInputAtOnce is on), events that came together by one call with the tick count
// (GetTickCount) of the latest of them.

// The code with which a procedure is called for an input event (the system's HC_ACTION).
constexpr int kHookAction = 0;

// Called for keyboard events (presses, releases, repeats) with the tick count at the event.
// Events that arrive together may be reported by one call.
using KeyboardHookProc = void (*)(int code, uint32_t eventTick);

// Called for mouse events (moves, buttons, wheel) with the pointer position in screen
// coordinates after them and the tick count at the event. Events that arrive together may be
// reported by one call.
using MouseHookProc = void (*)(int code, int32_t x, int32_t y, uint32_t eventTick);

struct InputHook;
using HookHandle = InputHook*;

// The installed hook, or null with GetLastError() set when it cannot be installed.
HookHandle InstallKeyboardHook(KeyboardHookProc procedure, void* instance);
HookHandle InstallMouseHook(MouseHookProc procedure, void* instance);

// Removes an installed hook; its procedure is not called any more.
void RemoveHook(HookHandle hook);

// Reports at once the input that the hooks have not reported yet, so that what the procedures
// note is up to date right after.
void ReportPendingInput();

// Whether input reaches the procedures as it comes, through the main loop (true), or waits until
// the time is read (false, the default): waiting, input costs the program no wakeup while the
// user works. A program that waits for the user's return with no timer running turns it on; then
// the first input that counts, after any pause, is reported at once.
void ReportInputAtOnce(bool atOnce);

// --- Wayland sessions -----------------------------------------------------------------------
// There the program runs through XWayland, and the X server sees only the input meant for X
// clients: the hooks above would miss what the user types into native Wayland programs, and an
// X grab cannot keep input from them. The compositor's own services stand in where it has them.

// Whether the desktop session is a Wayland one (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE is
// "wayland"), whatever toolkit backend the program itself uses.
bool IsWaylandSession();

// Called with kHookAction and the user's idle time in milliseconds as the compositor tells it,
// for keyboard and mouse alike: 0 when input comes after a pause, and the length of a pause once
// it has lasted ten seconds (shorter pauses come with a user at work, and each pause reported
// costs a wakeup at its start and at its end). Between the two the compositor tells nothing, and
// a read of the time (ReportPendingInput) reports, with kHookIdleAtMost, that the user may have
// paused for up to those ten seconds. Where the compositor only answers questions, it reports
// what it answers, once a second. It runs on the GUI thread.
using IdleTimeHookProc = void (*)(int code, uint32_t idleMilliseconds);

// The code of a report that gives the most the user's idle time can be, not input: apart from
// the system's own codes.
constexpr int kHookIdleAtMost = 0x100;

// Called on the GUI thread with the reason (GetLastError()'s code) when a hook that was
// installed cannot work after all.
using HookFailureProc = void (*)(uint32_t errorCode);

// The compositor's idle time as a hook. The compositor's services are asked in the background,
// the GUI thread going on meanwhile, each with a time limit: where none answers, `onFailure`
// is called and the hook reports nothing. Null with GetLastError() set when the hook cannot be
// installed at all. One at a time; RemoveHook removes it, also before its services answered.
HookHandle InstallIdleTimeHook(IdleTimeHookProc procedure, HookFailureProc onFailure,
                               void* instance);

// Whether BlockInput can really keep the user's input from every program of the desktop.
bool IsInputBlockAvailable();

// --- The user's business --------------------------------------------------------------------
// What the desktop tells of the user being busy with something that a rest would interrupt: a
// full-screen window of another program with the focus (a presentation, a film, a game), the
// desktop's do-not-disturb, a camera in use (a call). Idle inhibitors (players, keep-awake tools)
// are not asked: they would hold rests off for ever. A source that cannot be read (no such
// service or protocol, an error, no answer within its time limit) tells nothing.

struct BusyState {
    // A full-screen window of another program has the focus; the program's name, "" when it is
    // not known. The program's own windows never count.
    bool fullScreen = false;
    std::string fullScreenProgram;
    bool doNotDisturb = false;
    // A camera is held open by another program.
    bool cameraInUse = false;
    // Every source being listened to has answered, or its time to answer is up.
    bool settled = true;
};

// Starts or stops listening to the sources that tell of their changes (the focused window, the
// do-not-disturb switches). Listening wakes the program only when one of them changes; a source
// asked at the start answers within a second or counts as telling nothing. Stopping lets every
// source go.
void ListenForBusiness(bool listen);

// What the sources tell now, never waiting for another program: those listened to as they last
// told (nothing while not listening), the camera looked up at this moment.
BusyState QueryBusiness();

// --- On-screen timer window -----------------------------------------------------------------
// A plain system window of the platform's own (not a toolkit window): borderless, above
// ordinary windows, with no taskbar or pager entry, never taking the keyboard focus. A
// left-button press lets the user drag it. Its events are handled on the GUI thread's main loop.

// What the window shows, read at every paint.
struct OsdLook {
    std::string text;          // one line, centred
    uint32_t textColour;       // text and one-pixel frame, red + green * 256 + blue * 65536
    uint32_t backgroundColour; // the same encoding
};
using OsdPaintSource = OsdLook (*)();

class OsdWindow {
public:
    virtual ~OsdWindow() = default;
    // Shows the window (painting it) or hides it.
    virtual void Show(bool show) = 0;
    // Asks for a repaint of the whole window from the paint source, without erasing it first.
    virtual void Invalidate() = 0;
    // The see-through mode, off at creation. Turning it off makes the window opaque again and
    // forgets the opacity; turning it on changes nothing visible until SetOpacity.
    virtual void SetLayered(bool layered) = 0;
    // The opacity while the see-through mode is on, 0 invisible to 255 opaque; false (nothing
    // changed) while it is off.
    virtual bool SetOpacity(uint8_t alpha) = 0;
};

// Creates the window, hidden, with its outer top-left corner at (left, top); null when it
// cannot be made. Place and size are in pixels at 100 % display scaling (96 DPI): where the
// display is scaled, the window and its text scale with it. If the user or the system closes it,
// the window goes and later calls on the object do nothing.
std::unique_ptr<OsdWindow> CreateOsdWindow(void* instance, int left, int top, int width, int height,
                                           OsdPaintSource paint);

// Sets the opacity of a window; the platform's function, looked up at run time.
using SetLayeredWindowAttributesFn = bool (*)(OsdWindow& window, uint8_t alpha);

// The opacity function; null where the system cannot make windows see-through at all.
SetLayeredWindowAttributesFn FindSetLayeredWindowAttributes();

struct ScreenSize {
    int width = 0;
    int height = 0;
};
// Size of the primary screen in pixels at 100 % display scaling, as the timer window's place (0 x
// 0 when there is no screen). Where it does not start
// at the top-left of a larger desktop, its right and bottom edges as seen from there, so that
// width - x and height - y stand x and y in from those edges.
ScreenSize GetScreenSize();

// --- Settings store -------------------------------------------------------------------------
// One signed 32-bit value per name: the registry key on Windows, a settings file elsewhere.

// false (value unchanged) when the value is missing, damaged or the store cannot be read.
bool ReadIntSetting(const std::string& name, int32_t& value);

// false when the value could not be written; the store is left as it was. Inside a
// SettingsWriteBatch the value is only gathered, and true means it was taken.
bool WriteIntSetting(const std::string& name, int32_t value);

// While one exists, writes are gathered and stored together when the last one goes. A store
// that fails leaves the previous settings as they were.
class SettingsWriteBatch {
public:
    SettingsWriteBatch();
    ~SettingsWriteBatch();
    SettingsWriteBatch(const SettingsWriteBatch&) = delete;
    SettingsWriteBatch& operator=(const SettingsWriteBatch&) = delete;

    // Ends the batch now, storing what it gathered (when it is the outermost one), and tells how
    // its writes went: "" when every one was stored, else the system's reason for the first that
    // was not, for the user ("No space left on device"). The destructor then does nothing more.
    std::string Finish();

private:
    bool finished = false;
};

// While one exists, the store is read once and the reads are answered from that copy (a write
// in between reads it afresh). Without one every read looks at the store itself.
class SettingsReadBatch {
public:
    SettingsReadBatch();
    ~SettingsReadBatch();
    SettingsReadBatch(const SettingsReadBatch&) = delete;
    SettingsReadBatch& operator=(const SettingsReadBatch&) = delete;
};

// --- Language -------------------------------------------------------------------------------

// The user's languages, the most wanted first, as locale names ("de_DE.UTF-8", "fr", "pt_BR"):
// outside Windows, as gettext takes them, those of LANGUAGE (a list separated by colons), then
// the first of LC_ALL, LC_MESSAGES and LANG that is set; on Windows the user's display languages.
// Empty when none is set.
std::vector<std::string> PreferredLanguages();

// --- Start at login -------------------------------------------------------------------------
// Whether the user's desktop session starts the program at login. The entry that says so is the
// setting itself: on Linux the user's XDG autostart entry, $XDG_CONFIG_HOME/autostart/ named as
// the menu entry (org.example.pausewell.desktop); on Windows the value "Pausewell" of the current
// user's Run key, which the setup program's "Start with Windows" writes as well.

// Whether the entry is there and the session would start it: on Linux one that is not Hidden
// and not turned off for GNOME (X-GNOME-Autostart-enabled=false); on Windows a Run value that
// Task Manager has not disabled (StartupApproved).
bool IsStartAtLoginEnabled();

// Writes the entry, which starts this program file, or removes it. false when that failed, with
// the system's reason for the user in `error`; the entry is then as it was.
bool SetStartAtLogin(bool enabled, std::string& error);

} // namespace platform
