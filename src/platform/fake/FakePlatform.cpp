/*
 * Stands in for the operating system in tests: the platform functions take their results from a
 * shared set of answers and write the requests they get into a log of strings, so no real input
 * block, lock or monitor switch happens. A test fills in the answers through Set(), runs the
 * program's code and compares Calls() with what it expects. Events go the other way: the program
 * hands over callbacks and hook procedures, which are stored here and called directly when the
 * test fires the event. Reset() belongs between tests, as the state lives in variables of the
 * whole file.
 */
#include "platform/fake/FakePlatform.h"

#include "platform/Platform.h"

#include <cstdio>
#include <map>
#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/taskbar.h>
#include <wx/toplevel.h>

namespace platform {
namespace fake {
namespace {
std::vector<std::string> calls;
Answers answers;
// Reset() leaves this action and the next two in place, so a test that needs another one has to
// register it again.
std::function<void()> quitAction;
std::function<void()> notificationAreaAction;
std::function<void()> resumeAction;
// As in the system's settings: whether a restore of the monitor power has something to put back.
bool monitorPowerChanged = false;
// A pending SwitchMonitorOffLater: whether there is one, and its follow-ups.
bool monitorOffPending = false;
std::vector<std::function<void()>> monitorOffFollowUps;
bool listeningForBusiness = false;
int businessQueries = 0;

void Record(const std::string& call) { calls.push_back(call); }
std::map<const wxWindow*, AccessibleInfo> accessibles;
TrayIconState trayIcon;
// Counts up and is not set back by Reset(), so a balloon refusal queued before a removal cannot
// find its old number again.
unsigned trayIconsRemoved = 0;

// The hooks belong to the system, not to a test: Reset() leaves them.
KeyboardHookProc keyboardProcedure = nullptr;
MouseHookProc mouseProcedure = nullptr;
IdleTimeHookProc idleTimeProcedure = nullptr;
HookFailureProc idleTimeFailure = nullptr;
bool inputReportedAtOnce = false;

// Pads to six upper-case digits, so 0xFF becomes "0000FF"; a value above 0xFFFFFF comes out
// longer, at most eight digits, which the buffer holds.
std::string Hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
    return text;
}

class FakeOsdWindow;
// The window created last, for CloseOsdWindow(). It does not own the window; the destructor takes
// the pointer back.
FakeOsdWindow* openOsdWindow = nullptr;

class FakeOsdWindow final : public OsdWindow {
public:
    explicit FakeOsdWindow(OsdPaintSource paint) : paint(paint) { openOsdWindow = this; }
    ~FakeOsdWindow() override {
        // A newer window may have registered itself before this one goes, and must then stay
        // registered.
        if (openOsdWindow == this)
            openOsdWindow = nullptr;
        // A window that was closed from outside has logged "OsdClosed()" already, so the log tells
        // the two endings apart.
        if (!closed)
            Record("OsdDestroy()");
    }

    void Show(bool show) override {
        if (closed)
            return;
        shown = show;
        Record(std::string("OsdShow(") + (show ? "1" : "0") + ")");
        // Paints at once when showing, so Show(true) logs "OsdShow(1)" and then "OsdPaint(...)";
        // after Show(false) the call returns early and nothing is painted.
        Invalidate();
    }

    void Invalidate() override {
        if (closed || !shown)
            return;
        // The look is fetched anew for each paint, so the log holds the text and colours of this
        // moment, not those at creation.
        OsdLook look = paint();
        Record("OsdPaint(" + look.text + "|" + Hex(look.textColour) + "|" +
               Hex(look.backgroundColour) + ")");
    }

    void SetLayered(bool on) override {
        // Only a change is logged. A new window starts without layering, so a first
        // SetLayered(false) leaves no entry.
        if (closed || layered == on)
            return;
        layered = on;
        Record(std::string("OsdLayered(") + (on ? "1" : "0") + ")");
    }

    bool SetOpacity(uint8_t alpha) override {
        // Opacity needs layering first: before SetLayered(true), or after Close(), the call fails
        // and logs nothing.
        if (closed || !layered)
            return false;
        Record("OsdOpacity(" + std::to_string(alpha) + ")");
        return true;
    }

    // Plays a window destroyed by the system while the program still holds the object. The object
    // lives on, but its other methods do nothing from here.
    void Close() {
        Record("OsdClosed()");
        closed = true;
    }

private:
    OsdPaintSource paint;
    bool shown = false;
    bool layered = false;
    bool closed = false;
};

bool FakeSetLayeredWindowAttributes(OsdWindow& window, uint8_t alpha) {
    return window.SetOpacity(alpha);
}
} // namespace

void CloseOsdWindow() {
    if (openOsdWindow != nullptr)
        openOsdWindow->Close();
}

std::vector<std::string>& Calls() { return calls; }
const TrayIconState& TrayIcon() { return trayIcon; }
Answers& Set() { return answers; }

void Reset() {
    calls.clear();
    trayIcon = {};
    answers = Answers();
    monitorPowerChanged = false;
    accessibles.clear();
    // Drops the follow-ups of a waiting switch without running them, so they cannot leak into the
    // next test.
    CancelMonitorOff();
    listeningForBusiness = false;
    businessQueries = 0;
}

AccessibleInfo Accessible(const wxWindow& window) {
    // Entries are keyed by the window's address. A window about which nothing was reported gives
    // an empty record instead of an error.
    auto found = accessibles.find(&window);
    return found != accessibles.end() ? found->second : AccessibleInfo{};
}

void ElapseMonitorOffDelay() {
    if (!monitorOffPending)
        return;
    // The list is emptied and the pending mark cleared before anything runs, so a follow-up may
    // call SwitchMonitorOffLater() again: its request then waits for the next elapse instead of
    // being lost or changing the list during the loop.
    std::vector<std::function<void()>> followUps;
    followUps.swap(monitorOffFollowUps);
    monitorOffPending = false;
    // The monitor goes off before the follow-ups run, so "MonitorPower(2)" stands ahead of
    // whatever they log.
    SetMonitorPower(2);
    for (const std::function<void()>& followUp : followUps)
        followUp();
}

void RaiseQuitSignal() {
    if (quitAction)
        quitAction();
}

void ResumeSystem() {
    if (resumeAction)
        resumeAction();
}

void SetNotificationArea(bool available) {
    // The answer changes first, because the action may ask IsNotificationAreaAvailable() and must
    // see the new state.
    answers.notificationAreaAvailable = available;
    if (notificationAreaAction)
        notificationAreaAction();
}

void FireKeyboardEvent(int code) {
    if (keyboardProcedure != nullptr)
        keyboardProcedure(code, answers.tickCount);
}

void FireMouseEvent(int32_t x, int32_t y, int code) {
    if (mouseProcedure != nullptr)
        mouseProcedure(code, x, y, answers.tickCount);
}

void FireIdleTime(uint32_t idleMilliseconds, int code) {
    if (idleTimeProcedure != nullptr)
        idleTimeProcedure(code, idleMilliseconds);
}

bool IsListeningForBusiness() { return listeningForBusiness; }
int BusinessQueries() { return businessQueries; }

void FailIdleTimeHook(uint32_t errorCode) {
    if (idleTimeFailure != nullptr)
        idleTimeFailure(errorCode);
}

bool IsInputReportedAtOnce() { return inputReportedAtOnce; }

bool IsKeyboardHookInstalled() { return keyboardProcedure != nullptr; }
bool IsMouseHookInstalled() { return mouseProcedure != nullptr; }
bool IsIdleTimeHookInstalled() { return idleTimeProcedure != nullptr; }
} // namespace fake

using fake::answers;
using fake::Record;

void PrepareToolkit() {}

void WatchQuitSignals(std::function<void()> onQuit) { fake::quitAction = std::move(onQuit); }

void WatchDisplayLoss(std::function<void()>) {}

void WatchSystemResume(std::function<void()> onResume) {
    fake::resumeAction = std::move(onResume);
}

std::string ProgramFilePath() { return answers.programFilePath; }

std::optional<std::string> ProgramFileVersion() { return answers.programFileVersion; }

void* GetInstanceHandle() { return nullptr; }

// The tests run without a program's entry point, which alone claims the instance.
bool ClaimSingleInstance(std::function<void()>) { return true; }

void FinishPendingRequests() {}

uint32_t GetTickCount() { return answers.tickCount; }

int64_t MonotonicMilliseconds() { return answers.monotonicMilliseconds; }

uint32_t GetLastError() { return answers.lastError; }

OsVersion QueryOsVersion() { return OsVersion{answers.isNt, answers.majorVersion}; }

bool BlockInput(bool block) {
    Record(std::string("BlockInput(") + (block ? "1" : "0") + ")");
    return answers.blockInputResult;
}

bool IsMonitorPowerAvailable() { return answers.monitorPowerAvailable; }

void ProbeMonitorPower(std::function<void()> answered) {
    // The answer comes before this function returns, so whatever the callback uses must be ready
    // before the call.
    answered();
}

void SetMonitorPower(int state) {
    Record("MonitorPower(" + std::to_string(state) + ")");
    // State 2 leaves something to restore and -1 takes that back; another value, such as 1, is
    // logged but does not touch the mark.
    if (state == 2 || state == -1)
        fake::monitorPowerChanged = state == 2;
}

void RestoreMonitorPower() {
    // Logs only when there is something to put back: after SetMonitorPower(2), two restores in a
    // row give one entry.
    if (!fake::monitorPowerChanged)
        return;
    Record("RestoreMonitorPower()");
    fake::monitorPowerChanged = false;
}

std::string WhyUnavailable(RestAction action) {
    switch (action) {
    case RestAction::BlockInput:
        return "no input block here";
    case RestAction::MonitorPower:
        return "no monitor power here";
    case RestAction::LockWorkStation:
        return "no session lock here";
    }
    return "";
}

void SwitchMonitorOffLater(unsigned delayMs, std::function<void()> afterwards) {
    // No timer runs here; the delay only appears in the log, and ElapseMonitorOffDelay() plays its
    // end. Two requests before that share one switch, and both follow-ups run in the order they
    // came.
    Record("MonitorOffLater(" + std::to_string(delayMs) + ")");
    if (afterwards)
        fake::monitorOffFollowUps.push_back(std::move(afterwards));
    fake::monitorOffPending = true;
}

void CancelMonitorOff() {
    fake::monitorOffPending = false;
    fake::monitorOffFollowUps.clear();
}

namespace {
bool FakeLock() {
    Record("Lock()");
    return true;
}
} // namespace

void FindLockWorkStation(std::function<void(LockWorkStationFn)> found) {
    found(answers.lockAvailable ? &FakeLock : nullptr);
}

bool IsStartAtLoginEnabled() {
    return answers.startAtLogin;
}

bool SetStartAtLogin(bool enabled, std::string& error) {
    // The attempt is logged even if it is then refused. On a refusal the stored state stays as it
    // was, so IsStartAtLoginEnabled() still gives the old value.
    Record("StartAtLogin(" + std::to_string(enabled) + ")");
    if (!answers.startAtLoginError.empty()) {
        error = answers.startAtLoginError;
        return false;
    }
    answers.startAtLogin = enabled;
    return true;
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
    Record("MessageBox(" + text + "|" + caption + ")");
    // Runs before the call returns, so a test can let things happen while the box would still be
    // open.
    if (answers.onMessageBox)
        answers.onMessageBox();
}

struct InputHook {
    const char* kind;
};

namespace {
// These objects serve as the handles: RemoveHook() tells the hooks apart by address, and there is
// nothing to free.
InputHook keyboardHook{"keyboard"};
InputHook mouseHook{"mouse"};
InputHook idleTimeHook{"idle time"};
} // namespace

HookHandle InstallKeyboardHook(KeyboardHookProc procedure, void*) {
    Record("InstallKeyboardHook");
    if (!answers.keyboardHookResult) {
        // A refused installation sets the error that GetLastError() returns, and leaves the
        // procedure of an earlier installation in place.
        answers.lastError = answers.hookError;
        return nullptr;
    }
    fake::keyboardProcedure = procedure;
    return &keyboardHook;
}

HookHandle InstallMouseHook(MouseHookProc procedure, void*) {
    Record("InstallMouseHook");
    if (!answers.mouseHookResult) {
        answers.lastError = answers.hookError;
        return nullptr;
    }
    fake::mouseProcedure = procedure;
    return &mouseHook;
}

HookHandle InstallIdleTimeHook(IdleTimeHookProc procedure, HookFailureProc onFailure, void*) {
    Record("InstallIdleTimeHook");
    if (!answers.idleTimeHookResult) {
        answers.lastError = answers.hookError;
        return nullptr;
    }
    fake::idleTimeProcedure = procedure;
    fake::idleTimeFailure = onFailure;
    return &idleTimeHook;
}

void RemoveHook(HookHandle hook) {
    // The handle is read here without a check, so it must come from a successful installation, not
    // be null.
    Record(std::string("RemoveHook(") + hook->kind + ")");
    if (hook == &keyboardHook)
        fake::keyboardProcedure = nullptr;
    else if (hook == &mouseHook)
        fake::mouseProcedure = nullptr;
    else
        fake::idleTimeProcedure = nullptr;
}

// The fake's events reach the procedures as they are fired.
void ReportPendingInput() {}

void ReportInputAtOnce(bool atOnce) { fake::inputReportedAtOnce = atOnce; }

bool IsWaylandSession() { return answers.waylandSession; }

bool IsInputBlockAvailable() { return answers.inputBlockAvailable; }

void DetachFromParentWindow(wxTopLevelWindow&) {}

void SetAccessibleRole(wxWindow& window, AccessibleRole role) {
    // The role's number is the index, so this order must match the order of AccessibleRole; a new
    // role needs a name here too.
    const char* const names[] = {"dialog", "notification", "link"};
    fake::accessibles[&window].role = names[static_cast<int>(role)];
}

void KeepLinkReadable(wxWindow&) {}

void StackChildrenInTabOrder(wxWindow&) {}

void SetAccessibleName(wxWindow& control, const std::string& name) {
    fake::accessibles[&control].name = name;
}

void SetAccessibleDescription(wxWindow& window, const std::string& description) {
    fake::accessibles[&window].description = description;
}

void AnnounceShownWithoutFocus(wxTopLevelWindow& window) {
    fake::Record("Announce(" + window.GetTitle().ToStdString() + ")");
}

bool IsWindowMinimized(wxTopLevelWindow& window) { return window.IsIconized(); }

bool IsNotificationAreaAvailable() { return answers.notificationAreaAvailable; }

void WatchNotificationArea(std::function<void()> onChange) {
    fake::notificationAreaAction = std::move(onChange);
}

bool SetTrayIcon(wxTaskBarIcon& icon, const wxBitmapBundle& picture, const std::string& tooltip,
                 const std::function<wxMenu*()>&) {
    // Noted before the toolkit is asked, so TrayIcon() shows the request even when SetIcon()
    // returns false.
    fake::trayIcon = {true, tooltip};
    return icon.SetIcon(picture, wxString::FromUTF8(tooltip));
}

void RemoveTrayIcon(wxTaskBarIcon& icon) {
    fake::trayIcon = {};
    // A refusal still to come is not told to an icon that has gone.
    ++fake::trayIconsRemoved;
    icon.RemoveIcon();
}

void ShowBalloon(wxTaskBarIcon&, const std::string& title, const std::string& text,
                 unsigned timeoutMs, std::function<void(uint32_t error)> onRefused) {
    Record("Balloon(" + title + "|" + text + "|" + std::to_string(timeoutMs) + ")");
    // The refusal arrives later through the event loop, not during this call. The removal count is
    // copied now: if it is 3 here and the icon is removed meanwhile, it is 4 when the refusal
    // runs, and onRefused is not called.
    if (!answers.balloonResult)
        wxTheApp->CallAfter(
            [onRefused, error = answers.balloonError, removed = fake::trayIconsRemoved] {
                if (removed == fake::trayIconsRemoved)
                    onRefused(error);
            });
}

std::unique_ptr<OsdWindow> CreateOsdWindow(void*, int left, int top, int width, int height,
                                           OsdPaintSource paint) {
    // A refused creation gives null and leaves no "OsdCreate" entry in the log.
    if (!answers.osdWindowCreated)
        return nullptr;
    Record("OsdCreate(" + std::to_string(left) + "," + std::to_string(top) + "," +
           std::to_string(width) + "," + std::to_string(height) + ")");
    return std::make_unique<fake::FakeOsdWindow>(paint);
}

SetLayeredWindowAttributesFn FindSetLayeredWindowAttributes() {
    return answers.layeredWindowsAvailable ? &fake::FakeSetLayeredWindowAttributes : nullptr;
}

ScreenSize GetScreenSize() { return ScreenSize{answers.screenWidth, answers.screenHeight}; }

void ListenForBusiness(bool listen) { fake::listeningForBusiness = listen; }

BusyState QueryBusiness() {
    ++fake::businessQueries;
    if (fake::listeningForBusiness)
        return answers.business;
    // Without listening, only the camera's state is passed on and the other fields keep their
    // defaults, so a caller that forgot ListenForBusiness(true) shows up in a test.
    BusyState camera;
    camera.cameraInUse = answers.business.cameraInUse;
    return camera;
}

} // namespace platform
