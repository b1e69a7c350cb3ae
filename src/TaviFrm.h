// The main window: the settings window, the owner of every other object of the program and the
// host of the break scheduler, whose state is a group of its members.
#pragma once

#include "DeferredMessageBox.h"
#include "RestWait.h"

#include <cstdint>
#include <string>
#include <wx/frame.h>
#include <wx/string.h>

class wxButton;
class wxCheckBox;
class wxColourDialog;
class wxHyperlinkCtrl;
class wxPanel;
class wxSlider;
class wxSpinCtrl;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxTimer;
class wxTimerEvent;
class wxScrollEvent;
class MyTaskBarIcon;
class RestTimeDlg;
class TimerOSD;
class UserIdleTracker;

class TaviFrm : public wxFrame {
public:
    TaviFrm(wxWindow* parent, wxWindowID id, const wxString& title,
            const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    ~TaviFrm() override;

    // Shown again, the window shows the current times at once.
    bool Show(bool show = true) override;
    // Brings the window to the user, out of the notification area or the minimized state, in
    // front of the other windows.
    void BringForward();

    // Scheduler operations.
    void StartPeriod();
    void StopPeriod();
    void StartRest();
    void StopRest();
    void GetMoreMinutes(int minutes);

    // Tray picture for the given share of the working period elapsed, and the minutes tooltip.
    void SetTrayIconPercent(int percent);

    // Settings store. SaveSettings gives the system's reason when the settings could not be
    // stored, "" when they were.
    void LoadAndApplySettings();
    std::string SaveSettings();

    // Event handlers (public so that start-up and the tests can call them directly).
    void OnClose(wxCloseEvent& event);
    void timerUpdateControlsTimer(wxTimerEvent& event);
    // The wakeup after a run of ticks that nobody could see: runs them all (see PlanNextTick).
    void quietTimerElapsed(wxTimerEvent& event);
    void areaGoneTimerElapsed(wxTimerEvent& event);
    void cbAboutClick(wxCommandEvent& event);
    void cbSmartControlClick(wxCommandEvent& event);
    void btnApplyClick(wxCommandEvent& event);
    void cbLockClick(wxCommandEvent& event);
    void btnExitClick(wxCommandEvent& event);
    void btnBGColorClick(wxCommandEvent& event);
    void btnFontColorClick(wxCommandEvent& event);
    void slTransparencyScrollEnd(wxScrollEvent& event);
    void cbTransparentClick(wxCommandEvent& event);
    void cbOSDClick(wxCommandEvent& event);
    void cbTimerEnabledClick(wxCommandEvent& event);
    void cbStartAtLoginClick(wxCommandEvent& event);

    // Scheduler state.
    bool isWorking = false;
    bool isResting = false;
    bool canOfferMoreMinutes = false;
    int32_t workTimeLeft = 0;
    int32_t restTimeLeft = 0;
    int32_t lastTrayPercent = 0;
    wxString workTimeText;
    wxString restTimeText;
    // Whether a rest that falls due waits for the user, who is busy.
    RestWait restWait;

    // Owned objects; null when absent.
    MyTaskBarIcon* taskBarIcon = nullptr;
    RestTimeDlg* restDlg = nullptr;
    TimerOSD* osd = nullptr;
    UserIdleTracker* idleTracker = nullptr;
    void* hInstance = nullptr; // the program's module instance

    // Controls, in creation order (the keyboard goes through them as they are laid out).
    wxPanel* mainPanel = nullptr;
    wxStaticBox* boxBasicSettings = nullptr;
    wxStaticBox* boxCurrentStatus = nullptr;
    wxStaticBox* boxRestOptions = nullptr;
    wxStaticText* WxStaticText1 = nullptr;
    wxStaticText* WxStaticText2 = nullptr;
    wxSpinCtrl* spinBreakLength = nullptr;
    wxSpinCtrl* spinWorkLength = nullptr;
    wxStaticText* WxStaticText3 = nullptr;
    wxCheckBox* cbMonitor = nullptr;
    wxCheckBox* cbTimerEnabled = nullptr;
    wxStaticText* WxStaticText4 = nullptr;
    wxTextCtrl* editRemainingTime = nullptr;
    wxStaticText* WxStaticText5 = nullptr;
    wxTextCtrl* editRestRemaining = nullptr;
    wxCheckBox* cbOSD = nullptr;
    wxStaticBox* boxOSDSettings = nullptr;
    wxCheckBox* cbTransparent = nullptr;
    wxSlider* slTransparency = nullptr;
    wxStaticText* WxStaticText6 = nullptr;
    wxButton* btnFontColor = nullptr;
    wxStaticText* WxStaticText7 = nullptr;
    wxButton* btnBGColor = nullptr;
    wxButton* btnExit = nullptr;
    wxCheckBox* cbLock = nullptr;
    wxCheckBox* cbMoreMinutes = nullptr;
    wxCheckBox* cbCtrlAltDel = nullptr;
    wxButton* btnApply = nullptr;
    wxCheckBox* cbSmartControl = nullptr;
    wxCheckBox* cbWSLock = nullptr;
    wxCheckBox* cbWaitWhileBusy = nullptr;
    wxButton* cbAbout = nullptr;
    wxHyperlinkCtrl* WxHyperLinkCtrl1 = nullptr;
    wxCheckBox* cbMinimize = nullptr;
    wxTimer* timerUpdateControls = nullptr;
    // Stands in for the one-second timer while the ticks cannot be seen; quietTicks ticks are
    // due when it fires, the first of them at nextTickAt.
    wxTimer* quietTimer = nullptr;
    int quietTicks = 0;
    // When the next tick is due, on the timers' clock, which leaves out time suspended: ticks
    // that a held main loop kept from their time run as soon as it turns again.
    int64_t nextTickAt = 0;
    // Held by an idle spell, the schedule has no timer running: the user's first input brings
    // the ticks back.
    bool waitingForReturn = false;
    // Runs while the notification area that the hidden window waits in is gone.
    wxTimer* areaGoneTimer = nullptr;
    // Made with the frame as its parent when it is first shown (colourDialogMade).
    wxColourDialog* colourDialog = nullptr;
    bool colourDialogMade = false;
    wxCheckBox* cbNotify = nullptr;
    // Shows and changes the user's start-at-login entry, which is the setting (not stored with
    // the others).
    wxCheckBox* cbStartAtLogin = nullptr;

    // Quits as "Quit" does, once the modal runs going have ended: for requests that can come
    // while a dialog runs (the tray's menu, a quit signal).
    void QuitOnRequest();

private:
    void CreateGUIControls();
    void LayOutControls();
    void SetUpKeyboardAndScreenReaders();
    // Their accessible names tell the colours they hold.
    void NameColourButtons();
    void RunTick();
    // Since the user's last input, as the activity tracker saw it.
    int32_t IdleMilliseconds() const;
    // Input that ends an idle spell no tick saw, and what that spell does.
    bool IdleSpellWasMissed(uint32_t previousTick, uint32_t inputTick) const;
    void CountMissedIdleSpell();
    // The user's input while the schedule waits for it: the ticks pick up from that moment.
    void TickAtReturn();
    // The ticks due by now, at least `atLeast` of them, the last one on time: it plans the next.
    void RunTicksDue(int64_t atLeast);
    // The ticks whose time has come by the clock (none while the schedule is stopped).
    int64_t TicksDue() const;
    bool ScheduleRunning() const;
    // After each tick: the one-second timer, one wakeup for a run of ticks that nobody can see
    // and whose outcome does not depend on the moment they run, or, held, the user's input.
    void PlanNextTick();
    int32_t QuietTicksAhead() const;
    bool WaitsForTheUser() const;
    // Runs the ticks of a quiet run that are already due, and keeps the rest of the second.
    void CatchUpQuietTicks();
    // Runs ticks in a row that plan nothing.
    void RunDueTicks(int64_t count);
    // The one-second timer again, for a schedule that waited for the user's return.
    void StopWaitingForReturn();
    void StopTicking();
    // The title and the tray's tooltip say why a rest waits, and no more once none does.
    void ShowWhyRestWaits();
    // Why the owed rest waits, for the user ("Rest waits: ...").
    wxString RestWaitReason() const;
    // Writes a time into its field, unless the window is hidden: then Show writes it.
    void ShowTime(wxTextCtrl* field, const wxString& text);
    bool EndInnermostModalRun();
    void OnEndSession(wxCloseEvent& event);
    void NotificationAreaChanged();
    // Shown, or hidden in a notification area that is there to bring it back.
    bool WindowWithinReach() const;
    void ChooseOsdColour(wxButton* holder, short selector);
    // Smart time control off, as the system lacks what it needs, and the user told why.
    void ClearSmartControlForService(uint32_t errorCode);

    // Whether the window was last asked to show rather than hide. The toolkit's own flag can stay
    // set when a hide follows the show before the window ever reached the screen (start-up in the
    // tray).
    bool windowShown = false;
    // Smart time control was cleared because its service is missing, not by the user.
    bool smartControlClearedForService = false;
    // Tells that smart time control could not start.
    DeferredMessageBox smartControlFailureBox;
    // Tells that the start-at-login entry could not be changed.
    DeferredMessageBox startAtLoginFailureBox;
    // Tells that "Apply" could not save the settings.
    DeferredMessageBox saveFailureBox;
    // Saves as the program ends, a failure told on the standard error.
    void SaveSettingsAtTheEnd();
    // Whether the window was minimized only because no notification area was there to hide it
    // in: one that comes takes it, if it still sits minimized.
    bool minimizedForWantOfArea = false;
    // Whether the end of the session saves the settings (once they were loaded).
    bool endSessionWatched = false;

    // True while a tick runs, so that a nested message loop (a message box) skips the ticks
    // that arrive meanwhile; they run, as due, once the tick is over.
    bool tickRunning = false;

    wxDECLARE_EVENT_TABLE();
};

// The session-lock function, or null where the system has none.
extern bool (*m_pLockWorkStation)();

// One value of the settings store; false leaves value unchanged.
bool GetIntRegistryValue(const wxString& name, int& value);
bool SetIntRegistryValue(const wxString& name, int value);
