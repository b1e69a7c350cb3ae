#include "TaviFrm.h"

#include "AboutDlg.h"
#include "HealthRulesPage.h"
#include "IdleHook.h"
#include "MoreMinutesDlg.h"
#include "myOSD.h"
#include "platform/Platform.h"
#include "RestTimeDlg.h"
#include "TabOrder.h"
#include "TaskBar.h"
#include "TextScale.h"

#include <algorithm>
#include <string>
#include <utility>
#include <cstdio>
#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/hyperlink.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

bool (*m_pLockWorkStation)() = nullptr;

namespace {

enum ControlId {
    ID_MAINPANEL = 1009,
    ID_BOXBASICSETTINGS = 1010,
    ID_BOXCURRENTSTATUS = 1011,
    ID_WXSTATICTEXT1 = 1012,
    ID_WXSTATICTEXT2 = 1013,
    ID_SPINBREAKLENGTH = 1014,
    ID_SPINWORKLENGTH = 1015,
    ID_WXSTATICTEXT3 = 1016,
    ID_CBMONITOR = 1017,
    ID_CBTIMERENABLED = 1021,
    ID_WXSTATICTEXT4 = 1023,
    ID_EDITREMAININGTIME = 1024,
    ID_TIMERUPDATECONTROLS = 1027,
    ID_WXSTATICTEXT5 = 1028,
    ID_EDITRESTREMAINING = 1029,
    ID_CBOSD = 1030,
    ID_BOXRESTOPTIONS = 1031,
    ID_BOXOSDSETTINGS = 1032,
    ID_CBTRANSPARENT = 1035,
    ID_SLTRANSPARENCY = 1036,
    ID_WXSTATICTEXT6 = 1042,
    ID_BTNFONTCOLOR = 1045,
    ID_WXSTATICTEXT7 = 1046,
    ID_BTNBGCOLOR = 1047,
    ID_BTNEXIT = 1048,
    ID_CBLOCK = 1049,
    ID_CBMOREMINUTES = 1050,
    ID_CBCTRLALTDEL = 1051,
    ID_BTNAPPLY = 1052,
    ID_CBSMARTCONTROL = 1053,
    ID_CBWSLOCK = 1054,
    ID_CBABOUT = 1055,
    ID_WXHYPERLINKCTRL1 = 1056,
    ID_CBMINIMIZE = 1057,
    ID_CBNOTIFY = 1058,
    ID_QUIETTIMER = 1059,
    ID_AREAGONETIMER = 1060,
    ID_CBSTARTATLOGIN = 1062,
    ID_CBWAITWHILEBUSY = 1064,
};

// How long a notification area may be gone before the window hidden in it is brought back: a
// panel that restarts takes its area back sooner.
const int kAreaReturnMs = 5000;

// The longest run of ticks left to one wakeup.
const int32_t kMostQuietTicks = 600;

// The time left at which a tick opens the offer of more minutes (at the latest) and shows the
// notice: moments that are seen, and so end a run of quiet ticks.
const int32_t kOfferSeconds = 64;
const int32_t kNoticeSeconds = 10;

// A tick this late puts the one-second timer, which counts each second from the last one, out of
// step with the ticks' times: it is brought back in step.
const int64_t kMostTickLagMs = 250;

wxString TimeText(int32_t seconds) {
    return wxString::Format("%d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::string Utf8(const wxString& text) {
    return text.ToStdString(wxConvUTF8);
}

// A colour as a screen reader reads it: its name where it has one, else its three parts.
wxString ColourWords(const wxColour& colour) {
    const wxString name = wxTheColourDatabase->FindName(colour).Lower();
    if (!name.empty())
        return name;
    return wxString::Format(_("red %d, green %d, blue %d"), colour.Red(), colour.Green(),
                            colour.Blue());
}

// The system's 32-bit colour reference of a toolkit colour.
uint32_t ColourRef(const wxColour& colour) {
    return colour.Red() + colour.Green() * 256u + colour.Blue() * 65536u;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TaviFrm, wxFrame)
    EVT_CLOSE(TaviFrm::OnClose)
    EVT_TIMER(ID_TIMERUPDATECONTROLS, TaviFrm::timerUpdateControlsTimer)
    EVT_TIMER(ID_QUIETTIMER, TaviFrm::quietTimerElapsed)
    EVT_TIMER(ID_AREAGONETIMER, TaviFrm::areaGoneTimerElapsed)
    EVT_BUTTON(ID_CBABOUT, TaviFrm::cbAboutClick)
    EVT_CHECKBOX(ID_CBSMARTCONTROL, TaviFrm::cbSmartControlClick)
    EVT_BUTTON(ID_BTNAPPLY, TaviFrm::btnApplyClick)
    EVT_CHECKBOX(ID_CBLOCK, TaviFrm::cbLockClick)
    EVT_BUTTON(ID_BTNEXIT, TaviFrm::btnExitClick)
    EVT_BUTTON(ID_BTNBGCOLOR, TaviFrm::btnBGColorClick)
    EVT_BUTTON(ID_BTNFONTCOLOR, TaviFrm::btnFontColorClick)
    EVT_COMMAND_SCROLL_CHANGED(ID_SLTRANSPARENCY, TaviFrm::slTransparencyScrollEnd)
    EVT_CHECKBOX(ID_CBTRANSPARENT, TaviFrm::cbTransparentClick)
    EVT_CHECKBOX(ID_CBOSD, TaviFrm::cbOSDClick)
    EVT_CHECKBOX(ID_CBTIMERENABLED, TaviFrm::cbTimerEnabledClick)
    EVT_CHECKBOX(ID_CBSTARTATLOGIN, TaviFrm::cbStartAtLoginClick)
wxEND_EVENT_TABLE()
// clang-format on

TaviFrm::TaviFrm(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                 const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style), workTimeText("0:00:00"),
      restTimeText("0:00:00"), hInstance(platform::GetInstanceHandle()) {
    CreateGUIControls();
    // A quit request may wait for idle time.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);

    taskBarIcon = new MyTaskBarIcon();
    taskBarIcon->ownerFrame = this;

    wxIcon mainIcon = platform::LoadIconResource("ICON_MAIN");
    SetIcon(mainIcon);
    if (!taskBarIcon->ShowIcon(platform::LoadIconBundle("ICON_MAIN"), "Pausewell"))
        platform::ShowMessageBox(_("Could not set icon.").utf8_string(),
                                 _("Message").utf8_string());

    platform::OsVersion version = platform::QueryOsVersion();
    if (version.isNt && version.major > 4) {
        cbTransparent->Enable();
        slTransparency->Enable();
        cbNotify->Enable();
    }

    // An option disabled for want of a service says why after what it does, so that a greyed
    // check mark does not read as on.
    auto unavailable = [](wxCheckBox* option, platform::RestAction action) {
        option->Disable();
        std::string reason = platform::WhyUnavailable(action);
        if (!reason.empty())
            option->SetToolTip(option->GetToolTipText() + "\n" +
                               wxString::Format(_("Unavailable: %s"),
                                                wxGetTranslation(wxString::FromUTF8(reason))));
    };

    // The services answer in their own time, and the window does not wait for them: each option
    // is settled when its answer comes. The frame may be gone by then.
    wxWeakRef<TaviFrm> self(this);
    m_pLockWorkStation = nullptr;
    platform::FindLockWorkStation([self, unavailable](platform::LockWorkStationFn found) {
        if (!self)
            return;
        m_pLockWorkStation = found;
        if (found != nullptr)
            self->cbWSLock->Enable();
        else
            unavailable(self->cbWSLock, platform::RestAction::LockWorkStation);
    });

    // Where a block would not hold (a Wayland session), the option is off as the lock is.
    if (!platform::IsInputBlockAvailable())
        unavailable(cbLock, platform::RestAction::BlockInput);

    // Where the monitor cannot be switched, the option is disabled as the lock is.
    platform::ProbeMonitorPower([self, unavailable] {
        if (self && !platform::IsMonitorPowerAvailable())
            unavailable(self->cbMonitor, platform::RestAction::MonitorPower);
    });

    // Asked to terminate, the program quits as "Quit" does: settings saved, input released.
    platform::WatchQuitSignals([this] { QuitOnRequest(); });
    platform::WatchNotificationArea([this] { NotificationAreaChanged(); });
    // After a suspend a quiet run's wakeup, planned on the timers' clock that stood still, may be
    // minutes away, while the time asleep may already make an idle spell as long as a rest: the
    // ticks pick up at once, as they do with the window shown.
    platform::WatchSystemResume([this] { CatchUpQuietTicks(); });

    // Input may be found while a tick or its planning reads the time: it is dealt with after.
    UserIdleTracker::g_onInputCounted = [this](uint32_t previousTick, uint32_t inputTick) {
        if (waitingForReturn)
            CallAfter([this] { TickAtReturn(); });
        else if (IdleSpellWasMissed(previousTick, inputTick))
            CallAfter([this] { CountMissedIdleSpell(); });
    };
    UserIdleTracker::g_onHooksFailed = [this](uint32_t errorCode) {
        CallAfter([this, errorCode] { ClearSmartControlForService(errorCode); });
    };
}

TaviFrm::~TaviFrm() {
    // No tick and no quit request may reach a frame that is going away.
    delete timerUpdateControls;
    timerUpdateControls = nullptr;
    delete quietTimer;
    quietTimer = nullptr;
    delete areaGoneTimer;
    areaGoneTimer = nullptr;
    platform::WatchQuitSignals(nullptr);
    platform::WatchNotificationArea(nullptr);
    platform::WatchSystemResume(nullptr);
    platform::WatchDisplayLoss(nullptr);
    if (endSessionWatched)
        wxTheApp->Unbind(wxEVT_END_SESSION, &TaviFrm::OnEndSession, this);
    UserIdleTracker::g_onInputCounted = nullptr;
    UserIdleTracker::g_onHooksFailed = nullptr;
    // A quit during a rest leaves the display's power settings as the user had them, and no
    // switch-off still to come.
    platform::CancelMonitorOff();
    platform::RestoreMonitorPower();

    SaveSettingsAtTheEnd();
    delete taskBarIcon;
    taskBarIcon = nullptr;
    delete restDlg;
    restDlg = nullptr;
    delete osd;
    osd = nullptr;
    delete idleTracker;
    idleTracker = nullptr;
    // The colour dialog is a top-level window of its own, which the destruction of the
    // children below would only schedule for deletion; no run of it can be left by now.
    delete colourDialog;
    colourDialog = nullptr;
    // Windows still waiting for deletion (a closed rest window, an offer) go while this frame,
    // which their destruction notifies, still exists.
    DestroyChildren();
}

void TaviFrm::CreateGUIControls() {
    mainPanel = new wxPanel(this, ID_MAINPANEL, wxPoint(0, 0), wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER, "panel");

    auto checkBox = [this](wxCheckBox*& member, int id, const wxString& label, const char* name,
                           const wxString& tooltip) {
        member = new wxCheckBox(mainPanel, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, name);
        if (!tooltip.empty())
            member->SetToolTip(tooltip);
    };
    auto staticText = [this](wxStaticText*& member, int id, const wxString& label,
                             const char* name) {
        member = new wxStaticText(mainPanel, id, label, wxDefaultPosition, wxDefaultSize, 0, name);
    };
    auto staticBox = [this](wxStaticBox*& member, int id, const wxString& label) {
        member = new wxStaticBox(mainPanel, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                 "groupBox");
    };
    auto spin = [this](wxSpinCtrl*& member, int id, const char* text, int maximum, int initial) {
        member = new wxSpinCtrl(mainPanel, id, text, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, 1, maximum, initial, "wxSpinCtrl");
    };
    auto button = [this](wxButton*& member, int id, const wxString& label, const char* name,
                         const wxString& tooltip) {
        member = new wxButton(mainPanel, id, label, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, name);
        if (!tooltip.empty())
            member->SetToolTip(tooltip);
    };
    auto timeField = [this](wxTextCtrl*& member, int id, const char* name) {
        member = new wxTextCtrl(mainPanel, id, "0:00:00", wxDefaultPosition, wxDefaultSize,
                                wxTE_READONLY, wxDefaultValidator, name);
    };

    staticBox(boxBasicSettings, ID_BOXBASICSETTINGS, _("Basic Settings"));
    staticBox(boxCurrentStatus, ID_BOXCURRENTSTATUS, _("Current status"));
    staticBox(boxRestOptions, ID_BOXRESTOPTIONS, _("Rest options"));
    staticText(WxStaticText1, ID_WXSTATICTEXT1, _("&Make"), "WxStaticText1");
    staticText(WxStaticText2, ID_WXSTATICTEXT2, _("min. &break every"), "WxStaticText2");
    spin(spinBreakLength, ID_SPINBREAKLENGTH, "10", 30, 10);
    spin(spinWorkLength, ID_SPINWORKLENGTH, "40", 90, 40);
    staticText(WxStaticText3, ID_WXSTATICTEXT3, _("min."), "WxStaticText3");
    checkBox(cbMonitor, ID_CBMONITOR, _("&Turn off monitor"), "cbMonitor",
             _("Turns off monitor while rest"));
    checkBox(cbTimerEnabled, ID_CBTIMERENABLED, _("&Enabled"), "cbTimerEnabled",
             _("Main program switch"));
    staticText(WxStaticText4, ID_WXSTATICTEXT4, _("Time &remainig until next rest:"),
               "WxStaticText4");
    timeField(editRemainingTime, ID_EDITREMAININGTIME, "editRemainingTime");
    staticText(WxStaticText5, ID_WXSTATICTEXT5, _("Rest time remaining:"), "WxStaticText5");
    timeField(editRestRemaining, ID_EDITRESTREMAINING, "editRestRemaining");
    checkBox(cbOSD, ID_CBOSD, _("&On-screen timer"), "cbOSD",
             _("Enables or disables on screen timer that displays remainig working time"));
    staticBox(boxOSDSettings, ID_BOXOSDSETTINGS, _("OSD Settings"));
    checkBox(cbTransparent, ID_CBTRANSPARENT, _("Transparent OS&D (Win2000/XP Only)"),
             "cbTransparent", _("Enables traspatrency of OSD. "));
    cbTransparent->Disable();
    slTransparency = new wxSlider(mainPanel, ID_SLTRANSPARENCY, 0, 0, 50, wxDefaultPosition,
                                  wxDefaultSize,
                                  wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_TOP | wxSL_SELRANGE,
                                  wxDefaultValidator, "slTransparency");
    slTransparency->SetToolTip(_("Transparency level of the OSD"));
    slTransparency->Disable();
    slTransparency->SetRange(0, 50);
    slTransparency->SetValue(0);
    staticText(WxStaticText6, ID_WXSTATICTEXT6, _("&Font color:"), "WxStaticText6");
    button(btnFontColor, ID_BTNFONTCOLOR, "", "btnFontColor", _("Selects font color of the OSD"));
    btnFontColor->SetBackgroundColour(wxColour(255, 255, 0));
    staticText(WxStaticText7, ID_WXSTATICTEXT7, _("B&G color:"), "WxStaticText7");
    button(btnBGColor, ID_BTNBGCOLOR, "", "btnBGColor", _("Selects background color of the OSD"));
    btnBGColor->SetBackgroundColour(wxColour(0, 0, 255));
    button(btnExit, ID_BTNEXIT, _("&Quit"), "btnExit", "");
    checkBox(cbLock, ID_CBLOCK, _("&Lock keyboard and mouse"), "cbLock",
             _("Disables keyboard and mouse. It is possible to unlock computer by pressing "
               "Ctrl-Alt-Del"));
    checkBox(cbMoreMinutes, ID_CBMOREMINUTES, _("\"&5 more minutes\" dialog"), "cbMoreMinutes",
             _("If this option is selected then one minute before the end of the working period "
               "you will be asked to take 5 minute more to finish urgent tasks"));
    checkBox(cbCtrlAltDel, ID_CBCTRLALTDEL, _("Allow &Ctrl+Alt+Del unlock"), "cbCtrlAltDel",
             _("If you disable this option then you will not be able to unlock computer even with "
               "Ctrl-Alt-Del  till the end of the rest period"));
    cbCtrlAltDel->Disable();
    button(btnApply, ID_BTNAPPLY, _("&Apply"), "btnApply",
           _("Applies new settings and starts new working period"));
    checkBox(cbSmartControl, ID_CBSMARTCONTROL, _("&Smart time control (using user idle)"),
             "cbSmartControl",
             _("If keyboard and mouse are idle more than rest period length then this time counts "
               "as the rest and new working period starts when user returns to PC (NT/2000/XP)"));
    checkBox(cbWSLock, ID_CBWSLOCK, _("Lock &workstation "), "cbWSLock",
             _("Lock computer when rest period starts. Works only on NT/2000/XP"));
    cbWSLock->Disable();
    checkBox(cbWaitWhileBusy, ID_CBWAITWHILEBUSY, _("Wait during &presentations and calls"),
             "cbWaitWhileBusy",
             _("A rest that falls while another program's full-screen window has the focus, the "
               "desktop's do-not-disturb is on or a camera is in use waits until that ends, at "
               "most one more working period"));
    button(cbAbout, ID_CBABOUT, _("Abo&ut"), "cbAbout", "");
    const wxString healthRulesUrl = HealthRulesPageUrl();
    // The system's own link, in the theme's link colours (readable in dark and high-contrast
    // themes too), with a focus ring and opened by Return.
    WxHyperLinkCtrl1 = new wxHyperlinkCtrl(
        mainPanel, ID_WXHYPERLINKCTRL1, _("Rules of healthy work at the computer"), healthRulesUrl,
        wxDefaultPosition, wxDefaultSize, wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER,
        "WxHyperLinkCtrl1");
    if (healthRulesUrl.empty()) {
        WxHyperLinkCtrl1->Disable();
        WxHyperLinkCtrl1->SetToolTip(_("The page of rules was not found beside the program or in "
                                       "its documentation folder"));
    }
    WxHyperLinkCtrl1->SetFont(FontFollowingDesktop(8, wxFONTWEIGHT_NORMAL, true));
    platform::SetAccessibleRole(*WxHyperLinkCtrl1, platform::AccessibleRole::Link);
    platform::KeepLinkReadable(*WxHyperLinkCtrl1);
    checkBox(cbMinimize, ID_CBMINIMIZE, _("Minimi&ze on run"), "cbMinimize", "");
    timerUpdateControls = new wxTimer(this, ID_TIMERUPDATECONTROLS);
    quietTimer = new wxTimer(this, ID_QUIETTIMER);
    areaGoneTimer = new wxTimer(this, ID_AREAGONETIMER);
    // GTK builds the whole dialog, its palette of colour swatches included, as soon as it is
    // made, which would slow every start for a dialog that is seldom opened: it is made when it
    // is first shown.
    colourDialog = new wxColourDialog();
    checkBox(cbNotify, ID_CBNOTIFY, _("&Notify before rest"), "cbNotify",
             _("Displays balloon tooltip 10 seconds before rest period start"));
    cbNotify->Disable();
    checkBox(cbStartAtLogin, ID_CBSTARTATLOGIN, _("Start at log&in"), "cbStartAtLogin",
             _("Starts Pausewell when you log in to your desktop"));

    SetTitle("Pausewell");
    SetIcon(wxNullIcon);
    LayOutControls();
    SetUpKeyboardAndScreenReaders();
    Centre(wxBOTH);
}

// The keyboard goes through the window as it is laid out, and screen readers get names the
// toolkit cannot give: the spin controls and the slider by what they set, the colour buttons with
// their colours (the labels name the check boxes and the time fields).
void TaviFrm::SetUpKeyboardAndScreenReaders() {
    OrderChildrenAsLaidOut(*mainPanel);
    platform::SetAccessibleName(*spinBreakLength, Utf8(_("Rest length in minutes")));
    platform::SetAccessibleName(*spinWorkLength, Utf8(_("Working period length in minutes")));
    platform::SetAccessibleName(*slTransparency, Utf8(_("Transparency level of the OSD")));
    NameColourButtons();
}

void TaviFrm::NameColourButtons() {
    for (auto [button, label] :
         {std::pair(btnFontColor, WxStaticText6), std::pair(btnBGColor, WxStaticText7)})
        platform::SetAccessibleName(*button, Utf8(label->GetLabelText() + " " +
                                                  ColourWords(button->GetBackgroundColour())));
}

// The controls keep their fixed arrangement (four captioned boxes in two rows over a row of
// buttons), but sizers give each control at least the size its label needs with the toolkit's
// theme, which fixed pixel sizes do not.
void TaviFrm::LayOutControls() {
    const int gap = 4;
    auto row = [](std::initializer_list<wxWindow*> windows, int spacing) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* window : windows) {
            if (!sizer->IsEmpty())
                sizer->AddSpacer(spacing);
            sizer->Add(window, 0, wxALIGN_CENTER_VERTICAL);
        }
        return sizer;
    };

    auto* basic = new wxStaticBoxSizer(boxBasicSettings, wxVERTICAL);
    basic->Add(row({WxStaticText1, spinBreakLength, WxStaticText2, spinWorkLength, WxStaticText3},
                   gap),
               0, wxALL, gap);
    auto* enabledRow = new wxBoxSizer(wxHORIZONTAL);
    enabledRow->Add(cbTimerEnabled, 0, wxALIGN_CENTER_VERTICAL);
    enabledRow->AddStretchSpacer();
    enabledRow->Add(btnApply, 0, wxALIGN_CENTER_VERTICAL);
    basic->Add(enabledRow, 0, wxEXPAND | wxALL, gap);
    basic->Add(cbSmartControl, 0, wxALL, gap);
    basic->Add(WxHyperLinkCtrl1, 0, wxALL, gap);

    auto* rest = new wxStaticBoxSizer(boxRestOptions, wxVERTICAL);
    rest->Add(cbMonitor, 0, wxALL, gap);
    rest->Add(cbLock, 0, wxALL, gap);
    auto* indented = new wxBoxSizer(wxHORIZONTAL); // under the lock it belongs to
    indented->AddSpacer(SizeFollowingText(*cbCtrlAltDel, wxSize(15, 0)).x);
    indented->Add(cbCtrlAltDel);
    rest->Add(indented, 0, wxALL, gap);
    rest->Add(cbMoreMinutes, 0, wxALL, gap);
    rest->Add(cbWSLock, 0, wxALL, gap);
    rest->Add(cbWaitWhileBusy, 0, wxALL, gap);

    auto* status = new wxStaticBoxSizer(boxCurrentStatus, wxVERTICAL);
    auto* times = new wxFlexGridSizer(2, gap, gap);
    times->Add(WxStaticText4, 0, wxALIGN_CENTER_VERTICAL);
    times->Add(editRemainingTime, 0, wxALIGN_CENTER_VERTICAL);
    times->Add(WxStaticText5, 0, wxALIGN_CENTER_VERTICAL);
    times->Add(editRestRemaining, 0, wxALIGN_CENTER_VERTICAL);
    status->Add(times, 0, wxALL, gap);
    status->Add(cbOSD, 0, wxALL, gap);
    status->Add(cbNotify, 0, wxALL, gap);

    auto* osdSettings = new wxStaticBoxSizer(boxOSDSettings, wxVERTICAL);
    osdSettings->Add(row({WxStaticText6, btnFontColor, WxStaticText7, btnBGColor}, gap), 0,
                     wxALL, gap);
    osdSettings->Add(cbTransparent, 0, wxALL, gap);
    osdSettings->Add(slTransparency, 0, wxEXPAND | wxALL, gap);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(basic, 1, wxEXPAND | wxRIGHT, gap);
    top->Add(rest, 1, wxEXPAND);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(status, 1, wxEXPAND | wxRIGHT, gap);
    middle->Add(osdSettings, 1, wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(cbAbout, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddSpacer(2 * gap);
    bottom->Add(cbMinimize, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddSpacer(2 * gap);
    bottom->Add(cbStartAtLogin, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddStretchSpacer();
    bottom->Add(btnExit, 0, wxALIGN_CENTER_VERTICAL);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(top, 0, wxEXPAND | wxALL, 2 * gap);
    panelSizer->Add(middle, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * gap);
    panelSizer->Add(bottom, 0, wxEXPAND | wxALL, 2 * gap);
    mainPanel->SetSizer(panelSizer);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(mainPanel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
}

// --- Scheduler ------------------------------------------------------------------------------

void TaviFrm::StartPeriod() {
    isWorking = true;
    int workLength = spinWorkLength->GetValue();
    canOfferMoreMinutes = true;
    workTimeLeft = 60 * workLength - 1;
    restTimeLeft = 0;
    lastTrayPercent = 0;
    restWait.Reset();
    ShowWhyRestWaits();
    SetTrayIconPercent(0);
}

void TaviFrm::StopPeriod() {
    isWorking = false;
    lastTrayPercent = 0;
    restWait.Reset();
    ShowWhyRestWaits();
    SetTrayIconPercent(0);
}

void TaviFrm::StartRest() {
    isResting = true;
    if (restDlg == nullptr) {
        restDlg = new RestTimeDlg(this, 1, _("Rest time"), wxDefaultPosition, wxDefaultSize,
                                  wxCAPTION | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);
        // The window destroys itself on a close request; from then on the rest has none.
        restDlg->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == restDlg)
                restDlg = nullptr;
            event.Skip();
        });
    }
    restDlg->Show(true);
    int breakLength = spinBreakLength->GetValue();
    workTimeLeft = 0;
    restTimeLeft = 60 * breakLength - 1;
    // The window shows the whole rest from its first moment, which a screen reader reads out as
    // the window takes the focus.
    restDlg->SetLabelText(TimeText(restTimeLeft + 1));
    if (cbLock->IsEnabled() && cbLock->GetValue())
        platform::BlockInput(true);
    std::function<void()> lockWorkStation;
    if (cbWSLock->IsEnabled() && cbWSLock->GetValue() && m_pLockWorkStation != nullptr)
        lockWorkStation = [lock = m_pLockWorkStation] { lock(); };
    // Half a second for the user's last movement to pass, with the program going on meanwhile;
    // the workstation locks after the monitor has gone off.
    if (cbMonitor->IsEnabled() && cbMonitor->GetValue())
        platform::SwitchMonitorOffLater(500, lockWorkStation);
    else if (lockWorkStation)
        lockWorkStation();
}

void TaviFrm::StopRest() {
    isResting = false;
    platform::CancelMonitorOff();
    if (cbMonitor->IsEnabled() && cbMonitor->GetValue())
        platform::SetMonitorPower(-1);
    // Whatever the option shows now: the rest window's button, or the option while it was checked,
    // may have switched the monitor off.
    platform::RestoreMonitorPower();
    if (cbLock->IsEnabled() && cbLock->GetValue())
        platform::BlockInput(false);
    if (restDlg != nullptr) {
        restDlg->Destroy();
        restDlg = nullptr;
    }
}

void TaviFrm::GetMoreMinutes(int minutes) {
    canOfferMoreMinutes = false;
    workTimeLeft += 60 * minutes;
    // Taken while the rest waited, the minutes end that wait.
    restWait.Reset();
    ShowWhyRestWaits();
}

// The timer's event is a tick. Ticks that the clock says were due before it, while something
// held the main loop, run first: the schedule keeps to the clock.
void TaviFrm::timerUpdateControlsTimer(wxTimerEvent&) {
    RunTicksDue(1);
}

void TaviFrm::quietTimerElapsed(wxTimerEvent&) {
    RunTicksDue(quietTicks);
}

void TaviFrm::RunTicksDue(int64_t atLeast) {
    if (tickRunning || wxTheApp->IsScheduledForDestruction(this))
        return;
    RunDueTicks(std::max(atLeast, TicksDue()) - 1);
    // A tick that comes before its time by the clock (a timer that fires early, a tick run by
    // hand) takes its place from now.
    nextTickAt = std::min(nextTickAt, platform::MonotonicMilliseconds());
    RunDueTicks(1);
    PlanNextTick();
}

void TaviFrm::RunDueTicks(int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        tickRunning = true;
        RunTick();
        tickRunning = false;
        nextTickAt += 1000;
    }
}

bool TaviFrm::ScheduleRunning() const {
    // A quiet run that has just fired counts as running until its last tick has planned.
    return timerUpdateControls->IsRunning() || quietTimer->IsRunning() || quietTicks > 0 ||
           waitingForReturn;
}

int64_t TaviFrm::TicksDue() const {
    if (!ScheduleRunning())
        return 0;
    const int64_t late = platform::MonotonicMilliseconds() - nextTickAt;
    return late < 0 ? 0 : late / 1000 + 1;
}

void TaviFrm::PlanNextTick() {
    // Only a running schedule is planned; a stopped one stays stopped.
    if (!ScheduleRunning())
        return;
    if (WaitsForTheUser()) {
        timerUpdateControls->Stop();
        quietTimer->Stop();
        quietTicks = 0;
        if (!waitingForReturn) {
            waitingForReturn = true;
            platform::ReportInputAtOnce(true);
        }
        return;
    }
    if (waitingForReturn) {
        waitingForReturn = false;
        platform::ReportInputAtOnce(false);
    }
    const int64_t now = platform::MonotonicMilliseconds();
    const int32_t ahead = QuietTicksAhead();
    // The tick just run was due a second before the next one.
    const bool outOfStep = now - (nextTickAt - 1000) > kMostTickLagMs;
    if (ahead >= 2 || outOfStep) {
        timerUpdateControls->Stop();
        quietTicks = std::max(ahead, 1);
        const int64_t lastDue = nextTickAt + 1000ll * (quietTicks - 1);
        quietTimer->StartOnce(static_cast<int>(std::max<int64_t>(lastDue - now, 1)));
    } else if (!timerUpdateControls->IsRunning()) {
        quietTimer->Stop();
        quietTicks = 0;
        timerUpdateControls->Start(1000, wxTIMER_CONTINUOUS);
    }
}

// How many ticks from now on may run together at the time of the last of them: all but that
// one must change nothing that can be seen and must not depend on the moment they run.
int32_t TaviFrm::QuietTicksAhead() const {
    if (windowShown || osd != nullptr || restDlg != nullptr || isResting || !isWorking)
        return 1;
    // The next tick works on v = workTimeLeft, the one after on v - 1, and so on.
    const auto tickOf = [this](int64_t v) { return workTimeLeft - v + 1; };
    // The tick that shows 0:00:00 ends the period.
    int64_t ahead = std::min<int64_t>(tickOf(0), kMostQuietTicks);
    if (cbMoreMinutes->GetValue() && canOfferMoreMinutes)
        ahead = std::min<int64_t>(ahead, tickOf(std::min(workTimeLeft, kOfferSeconds)));
    if (cbNotify->IsEnabled() && cbNotify->GetValue() && workTimeLeft >= kNoticeSeconds)
        ahead = std::min<int64_t>(ahead, tickOf(kNoticeSeconds));

    // The first tick that moves the tray picture on.
    int32_t periodSeconds = 60 * spinWorkLength->GetValue();
    if (periodSeconds > 0) {
        int64_t stepSeconds = (static_cast<int64_t>(lastTrayPercent) + 10) * periodSeconds;
        int64_t firstStepV = periodSeconds - (stepSeconds + 99) / 100;
        ahead = std::min<int64_t>(ahead, tickOf(firstStepV));
    }

    // An idle spell as long as a rest stops the period at the first tick after it is reached;
    // every tick of the run must come before that moment, with a second to spare for a late
    // wakeup. New input only moves the moment on.
    if (cbSmartControl->GetValue() && idleTracker != nullptr) {
        int64_t untilRest = 60000ll * spinBreakLength->GetValue() - IdleMilliseconds();
        ahead = std::min<int64_t>(ahead, untilRest / 1000 - 1);
    }

    // Looks at the desktop before a rest, while one waits and while the user watches.
    return std::min(static_cast<int32_t>(ahead),
                    restWait.QuietTicksAllowed(workTimeLeft, cbWaitWhileBusy->GetValue()));
}

// Held by an idle spell, the ticks change nothing until the user's input, which the tracker
// reports as it comes.
bool TaviFrm::WaitsForTheUser() const {
    return !isWorking && !isResting && cbSmartControl->GetValue() && idleTracker != nullptr &&
           IdleMilliseconds() / 1000 >= 60 * spinBreakLength->GetValue();
}

void TaviFrm::CatchUpQuietTicks() {
    if (tickRunning || !quietTimer->IsRunning() || quietTicks == 0)
        return;
    quietTimer->Stop();
    RunDueTicks(TicksDue());
    // The next tick keeps its place in the second.
    quietTicks = 1;
    const int64_t untilNext = nextTickAt - platform::MonotonicMilliseconds();
    quietTimer->StartOnce(static_cast<int>(std::clamp<int64_t>(untilNext, 1, 1000)));
}

void TaviFrm::TickAtReturn() {
    if (!waitingForReturn)
        return;
    // Nothing was due while the schedule waited: the ticks pick up from now.
    nextTickAt = platform::MonotonicMilliseconds();
    RunTicksDue(1);
}

void TaviFrm::StopWaitingForReturn() {
    if (!waitingForReturn)
        return;
    waitingForReturn = false;
    platform::ReportInputAtOnce(false);
    nextTickAt = platform::MonotonicMilliseconds() + 1000;
    timerUpdateControls->Start(1000, wxTIMER_CONTINUOUS);
}

void TaviFrm::StopTicking() {
    timerUpdateControls->Stop();
    quietTimer->Stop();
    quietTicks = 0;
    if (waitingForReturn) {
        waitingForReturn = false;
        platform::ReportInputAtOnce(false);
    }
}

// A tick comes at least once a second while the period runs, and a quiet run ends a second before
// an idle spell could reach the rest's length, so a tick sees every spell that outlasts the rest
// by this much: unless the system slept through the ticks due in it (their timers' clock stands
// still in a suspend, the tick count does not), and the first input after waking came before
// them.
bool TaviFrm::IdleSpellWasMissed(uint32_t previousTick, uint32_t inputTick) const {
    constexpr int64_t kTickSpacingMs = 2000;
    const auto spellMs = static_cast<int32_t>(inputTick - previousTick);
    return isWorking && spellMs >= 60000ll * spinBreakLength->GetValue() + kTickSpacingMs;
}

// The missed spell counts as a tick at its end would have counted it, after the ticks due before.
void TaviFrm::CountMissedIdleSpell() {
    if (!ScheduleRunning() || !cbSmartControl->GetValue() || idleTracker == nullptr)
        return;
    CatchUpQuietTicks();
    if (!isWorking || isResting)
        return;
    StopPeriod();
    // The input that ended the spell starts a new period at the next tick.
    PlanNextTick();
}

int32_t TaviFrm::IdleMilliseconds() const {
    // The signed 32-bit difference stays right across the wrap of the millisecond count.
    return restWait.IdleMilliseconds(
        static_cast<int32_t>(platform::GetTickCount() - idleTracker->GetLastTickCount()));
}

void TaviFrm::RunTick() {
    if (cbSmartControl->GetValue() && idleTracker != nullptr) {
        int32_t idleSeconds = IdleMilliseconds() / 1000;
        int32_t restSeconds = 60 * spinBreakLength->GetValue();
        if (isWorking) {
            if (restWait.IdleSpellIsRest(idleSeconds >= restSeconds))
                StopPeriod();
        } else if (idleSeconds < restSeconds && !isResting) {
            StartPeriod();
        }
    }

    if (workTimeLeft >= 0 && isWorking) {
        int32_t v = workTimeLeft;
        workTimeText = TimeText(v);
        const bool waitWhileBusy = cbWaitWhileBusy->GetValue();
        restWait.CountdownAt(v, waitWhileBusy);
        if (v <= 64 && cbMoreMinutes->GetValue() && canOfferMoreMinutes &&
            !restWait.HoldsOffer(waitWhileBusy)) {
            canOfferMoreMinutes = false;
            auto* offer = new MoreMinutesDlg(this, 1, "5 more minutes", wxDefaultPosition,
                                             wxDefaultSize,
                                             wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX |
                                                 wxSYSTEM_MENU | wxDIALOG_NO_PARENT);
            offer->ShowWarning();
        }
        int32_t periodSeconds = 60 * spinWorkLength->GetValue();
        int32_t percent = ((periodSeconds - v) * 100) / periodSeconds;
        if (percent >= lastTrayPercent + 10) {
            SetTrayIconPercent(percent);
            lastTrayPercent += 10;
        }
        ShowTime(editRemainingTime, workTimeText);
        if (v == 10 && cbNotify->IsEnabled() && cbNotify->GetValue() &&
            !restWait.HoldsNotice(waitWhileBusy))
            taskBarIcon->ShowBalloonPopup("Pausewell", _("10 seconds remaining"));
        --workTimeLeft;
    }

    if (restTimeLeft >= 0 && isResting) {
        restTimeText = TimeText(restTimeLeft);
        if (cbLock->IsEnabled() && cbLock->GetValue() && !cbCtrlAltDel->GetValue())
            platform::BlockInput(true);
        ShowTime(editRestRemaining, restTimeText);
        --restTimeLeft;
    }

    if (restDlg != nullptr)
        restDlg->SetLabelText(restTimeText);

    if (osd != nullptr) {
        osd->SetText(workTimeText.utf8_str());
        osd->Update();
    }

    if (isWorking && workTimeLeft < 0) {
        switch (
            restWait.AtPeriodEnd(cbWaitWhileBusy->GetValue(), 60 * spinWorkLength->GetValue())) {
        case RestWait::Step::Rest:
            StopPeriod();
            StartRest();
            break;
        case RestWait::Step::Wait:
            // The count stands at its end; the rest, when it comes, comes without an offer.
            canOfferMoreMinutes = false;
            ShowWhyRestWaits();
            break;
        case RestWait::Step::Notice:
            workTimeLeft = RestWait::kNoticeSeconds;
            ShowWhyRestWaits();
            break;
        }
    }
    if (isResting && restTimeLeft < 0) {
        StopRest();
        StartPeriod();
    }
}

void TaviFrm::cbTimerEnabledClick(wxCommandEvent&) {
    if (cbTimerEnabled->GetValue()) {
        StopTicking();
        timerUpdateControls->Start(1000, wxTIMER_CONTINUOUS);
        nextTickAt = platform::MonotonicMilliseconds() + 1000;
        StartPeriod();
    } else {
        StopRest();
        StopPeriod();
        StopTicking();
    }
}

void TaviFrm::btnApplyClick(wxCommandEvent&) {
    const std::string saveFailure = SaveSettings();
    if (!saveFailure.empty())
        saveFailureBox.ShowLater(
            Utf8(wxString::Format(_("Could not save the settings: %s"),
                                  wxGetTranslation(wxString::FromUTF8(saveFailure)))),
            Utf8(_("Message")));
    StopPeriod();
    StopRest();
    if (cbTimerEnabled->GetValue())
        StartPeriod();
    StopWaitingForReturn();
}

void TaviFrm::cbLockClick(wxCommandEvent&) { cbCtrlAltDel->Enable(cbLock->GetValue()); }

void TaviFrm::cbStartAtLoginClick(wxCommandEvent&) {
    std::string error;
    if (platform::SetStartAtLogin(cbStartAtLogin->GetValue(), error))
        return;
    // The box shows what the session will do.
    cbStartAtLogin->SetValue(platform::IsStartAtLoginEnabled());
    startAtLoginFailureBox.ShowLater(
        wxString::Format(_("Could not change whether Pausewell starts at login: %s"),
                         wxString::FromUTF8(error))
            .utf8_string(),
        _("Message").utf8_string());
}

// --- Tray -----------------------------------------------------------------------------------

void TaviFrm::SetTrayIconPercent(int percent) {
    int step = percent < 10 ? 0 : percent >= 100 ? 100 : percent / 10 * 10;
    const int minutes = workTimeLeft / 60;
    wxString tooltip =
        restWait.Owed()
            ? "Pausewell\n" + RestWaitReason()
            : wxString::Format(wxPLURAL("Pausewell\n%d minute(s) remaining",
                                        "Pausewell\n%d minute(s) remaining", minutes),
                               minutes);
    taskBarIcon->ShowIcon(platform::LoadIconBundle("ICON_TRAY_" + std::to_string(step)), tooltip);
}

wxString TaviFrm::RestWaitReason() const {
    switch (restWait.Reason()) {
    case RestWait::Why::FullScreen:
        if (restWait.FullScreenProgram().empty())
            return _("Rest waits: full screen");
        return wxString::Format(_("Rest waits: full screen (%s)"),
                                wxString::FromUTF8(restWait.FullScreenProgram()));
    case RestWait::Why::DoNotDisturb:
        return _("Rest waits: do not disturb");
    case RestWait::Why::Camera:
        return _("Rest waits: camera in use");
    case RestWait::Why::None:
        break;
    }
    return wxString();
}

void TaviFrm::ShowWhyRestWaits() {
    const wxString title =
        restWait.Owed() ? "Pausewell - " + RestWaitReason() : wxString("Pausewell");
    if (GetTitle() == title)
        return;
    SetTitle(title);
    SetTrayIconPercent(lastTrayPercent);
}

// --- Window lifecycle -----------------------------------------------------------------------

// Nearly all the cost of a tick is writing into a field; in the tray nobody sees the fields.
void TaviFrm::ShowTime(wxTextCtrl* field, const wxString& text) {
    if (windowShown)
        field->SetValue(text);
}

bool TaviFrm::Show(bool show) {
    if (show)
        CatchUpQuietTicks();
    // A frame hidden while its first showing still waits for the window manager's frame sizes
    // (as "Minimize on run" does at start-up) is counted as shown by the toolkit once they come,
    // though it never reaches the screen; showing it would then do nothing. Hiding it in the
    // toolkit's eyes first makes the showing real.
    if (show && !windowShown && IsShown())
        wxFrame::Show(false);
    windowShown = show;
    minimizedForWantOfArea = false;
    if (show) {
        editRemainingTime->ChangeValue(workTimeText);
        editRestRemaining->ChangeValue(restTimeText);
        // The entry may have been changed meanwhile in the desktop's own settings.
        cbStartAtLogin->SetValue(platform::IsStartAtLoginEnabled());
    }
    return wxFrame::Show(show);
}

// A window hidden while minimized would come back minimized, though the toolkit may no longer
// count it so: it is restored in any case.
void TaviFrm::BringForward() {
    Iconize(false);
    Show(true);
    Raise();
}

void TaviFrm::OnClose(wxCloseEvent&) {
    // Without a notification area a hidden window could never be brought back.
    if (platform::IsNotificationAreaAvailable()) {
        Show(false);
    } else {
        Iconize(true);
        minimizedForWantOfArea = true;
    }
}

void TaviFrm::btnExitClick(wxCommandEvent&) { Destroy(); }

// A window hidden in the notification area comes back only through it. Where the area goes and
// none takes its place, the window is put where the window manager's list of windows reaches it,
// minimized, as a close without an area does.
void TaviFrm::NotificationAreaChanged() {
    // A window that still sits minimized for want of an area goes into the one that came, where
    // the user's close would have put it.
    if (minimizedForWantOfArea && platform::IsWindowMinimized(*this) &&
        platform::IsNotificationAreaAvailable())
        Show(false);
    if (WindowWithinReach())
        areaGoneTimer->Stop();
    else if (!areaGoneTimer->IsRunning())
        areaGoneTimer->StartOnce(kAreaReturnMs);
}

bool TaviFrm::WindowWithinReach() const {
    return windowShown || platform::IsNotificationAreaAvailable();
}

void TaviFrm::areaGoneTimerElapsed(wxTimerEvent&) {
    if (WindowWithinReach())
        return;
    Iconize(true);
    Show(true);
    minimizedForWantOfArea = true;
}

void TaviFrm::QuitOnRequest() {
    if (EndInnermostModalRun())
        Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
            event.Skip();
            if (!EndInnermostModalRun())
                Destroy();
        });
    else
        Destroy();
    // Both the frame's deletion and the idle handler wait for idle time, which only comes after
    // an event: in the tray the program may see none for minutes.
    wxWakeUpIdle();
}

// A modal window's run would keep the program alive, and the frame must not go while such a run
// still uses one of its windows. Runs end one at a time, innermost first: ending an outer one
// while an inner one turns would end the inner one instead.
bool TaviFrm::EndInnermostModalRun() {
    wxEventLoopBase* running = wxEventLoopBase::GetActive();
    if (running == nullptr || running->IsMain())
        return false;
    for (auto window = wxTopLevelWindows.rbegin(); window != wxTopLevelWindows.rend(); ++window)
        if (auto* dialog = dynamic_cast<wxDialog*>(*window); dialog != nullptr && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            break;
        }
    return true;
}

void TaviFrm::cbAboutClick(wxCommandEvent&) {
    auto* about = new AboutDlg(this, 1, _("About"), wxDefaultPosition, wxDefaultSize,
                               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);
    about->ShowModal();
    about->Destroy();
}

// --- Smart time control ---------------------------------------------------------------------

void TaviFrm::cbSmartControlClick(wxCommandEvent&) {
    if (!cbSmartControl->GetValue()) {
        delete idleTracker;
        idleTracker = nullptr;
        smartControlClearedForService = false;
        // Held, the schedule stays held, but ticks again: checking the box anew starts a period
        // at the next tick.
        StopWaitingForReturn();
        return;
    }
    if (idleTracker != nullptr)
        return;
    idleTracker = new UserIdleTracker(hInstance);
    if (idleTracker->Init()) {
        smartControlClearedForService = false;
        return;
    }
    ClearSmartControlForService(platform::GetLastError());
}

// Also for hooks that fail after they were installed (a compositor's idle time that no service
// gives).
void TaviFrm::ClearSmartControlForService(uint32_t errorCode) {
    if (idleTracker == nullptr)
        return;
    // Off before anything is told: the ticks go on while the box is open, and a tracker that
    // sees no input would take the user for idle and stop the period.
    delete idleTracker;
    idleTracker = nullptr;
    StopWaitingForReturn();
    cbSmartControl->SetValue(false);
    smartControlClearedForService = true;
    smartControlFailureBox.ShowLater(
        wxString::Format(_("Cannot initialize keyboard and mouse hooks. "
                           "Smart cotrol function will be disabled.\n"
                           "Error code %d"),
                         static_cast<int>(errorCode))
            .utf8_string(),
        _("Please note...").utf8_string());
}

// --- On-screen timer ------------------------------------------------------------------------

void TaviFrm::cbOSDClick(wxCommandEvent& event) {
    if (!cbOSD->GetValue()) {
        delete osd;
        osd = nullptr;
        return;
    }
    if (osd == nullptr)
        osd = new TimerOSD(hInstance);
    osd->SetText(workTimeText.utf8_str());
    osd->SetColor(ColourRef(btnFontColor->GetBackgroundColour()), 0);
    osd->SetColor(ColourRef(btnBGColor->GetBackgroundColour()), 1);
    osd->Show(true);
    cbTransparentClick(event);
}

void TaviFrm::cbTransparentClick(wxCommandEvent&) {
    if (osd == nullptr)
        return;
    if (cbTransparent->GetValue()) {
        if (osd->EnableTransparency(true))
            osd->SetTransparency(static_cast<short>(slTransparency->GetValue() * 2));
    } else {
        osd->EnableTransparency(false);
    }
}

void TaviFrm::slTransparencyScrollEnd(wxScrollEvent&) {
    if (osd != nullptr && cbTransparent->GetValue())
        osd->SetTransparency(static_cast<short>(slTransparency->GetValue() * 2));
}

void TaviFrm::btnFontColorClick(wxCommandEvent&) { ChooseOsdColour(btnFontColor, 0); }

void TaviFrm::btnBGColorClick(wxCommandEvent&) { ChooseOsdColour(btnBGColor, 1); }

// The colour buttons hold the on-screen timer's colours; selector 0 is the text, 1 the background.
void TaviFrm::ChooseOsdColour(wxButton* holder, short selector) {
    if (!colourDialogMade)
        colourDialogMade = colourDialog->Create(this);
    if (colourDialog->ShowModal() != wxID_OK)
        return;
    wxColour colour = colourDialog->GetColourData().GetColour();
    holder->SetBackgroundColour(colour);
    NameColourButtons();
    if (osd != nullptr)
        osd->SetColor(ColourRef(colour), selector);
}

// --- Settings store -------------------------------------------------------------------------

bool GetIntRegistryValue(const wxString& name, int& value) {
    int32_t stored = 0;
    if (!platform::ReadIntSetting(name.ToStdString(), stored))
        return false;
    value = stored;
    return true;
}

bool SetIntRegistryValue(const wxString& name, int value) {
    return platform::WriteIntSetting(name.ToStdString(), value);
}

std::string TaviFrm::SaveSettings() {
    platform::SettingsWriteBatch batch;
    auto flag = [](wxCheckBox* box) { return box->GetValue() ? 1 : 0; };
    SetIntRegistryValue("MinimizeOnRun", flag(cbMinimize));
    SetIntRegistryValue("NotifyBeforeRest", flag(cbNotify));
    SetIntRegistryValue("BreakLength", spinBreakLength->GetValue());
    SetIntRegistryValue("WorkLength", spinWorkLength->GetValue());
    // Cleared because this system lacks the service, the option keeps the choice stored: it was
    // on, or it would not have been tried.
    SetIntRegistryValue("SmartTimeControl",
                        smartControlClearedForService ? 1 : flag(cbSmartControl));
    SetIntRegistryValue("TurnOffMonitor", flag(cbMonitor));
    SetIntRegistryValue("LockKeyboardAndMouse", flag(cbLock));
    SetIntRegistryValue("AllowUnlock", flag(cbCtrlAltDel));
    SetIntRegistryValue("MoreMinutesDialog", flag(cbMoreMinutes));
    SetIntRegistryValue("LockWorkstation", flag(cbWSLock));
    SetIntRegistryValue("OSD", flag(cbOSD));
    wxColour text = btnFontColor->GetBackgroundColour();
    wxColour background = btnBGColor->GetBackgroundColour();
    SetIntRegistryValue("OSDFgColorR", text.Red());
    SetIntRegistryValue("OSDFgColorG", text.Green());
    SetIntRegistryValue("OSDFgColorB", text.Blue());
    SetIntRegistryValue("OSDBgColorR", background.Red());
    SetIntRegistryValue("OSDBgColorG", background.Green());
    SetIntRegistryValue("OSDBgColorB", background.Blue());
    SetIntRegistryValue("OSDTransparecyLevel", slTransparency->GetValue());
    SetIntRegistryValue("OSDTransparent", flag(cbTransparent));
    SetIntRegistryValue("WaitWhileBusy", flag(cbWaitWhileBusy));
    return batch.Finish();
}

// At the end of the program nobody is left to answer a box.
void TaviFrm::SaveSettingsAtTheEnd() {
    const std::string failure = SaveSettings();
    if (!failure.empty())
        std::fputs(Utf8(wxString::Format(_("pausewell: Could not save the settings: %s\n"),
                                         wxGetTranslation(wxString::FromUTF8(failure))))
                       .c_str(),
                   stderr);
}

void TaviFrm::LoadAndApplySettings() {
    platform::SettingsReadBatch readOnce;
    wxCommandEvent blank;
    auto read = [](const char* name, int fallback) {
        int value = fallback;
        GetIntRegistryValue(name, value);
        return value;
    };
    cbNotify->SetValue(read("NotifyBeforeRest", 1) != 0);
    cbMinimize->SetValue(read("MinimizeOnRun", 0) != 0);
    spinBreakLength->SetValue(read("BreakLength", 10));
    spinWorkLength->SetValue(read("WorkLength", 45));
    cbTimerEnabled->SetValue(true);
    cbTimerEnabledClick(blank);
    cbSmartControl->SetValue(read("SmartTimeControl", 1) != 0);
    cbSmartControlClick(blank);
    cbMonitor->SetValue(read("TurnOffMonitor", 1) != 0);
    cbLock->SetValue(read("LockKeyboardAndMouse", 0) != 0);
    cbCtrlAltDel->Enable(cbLock->IsEnabled() && cbLock->GetValue());
    cbCtrlAltDel->SetValue(read("AllowUnlock", 1) != 0);
    cbMoreMinutes->SetValue(read("MoreMinutesDialog", 0) != 0);
    cbWSLock->SetValue(read("LockWorkstation", 0) != 0);
    cbWaitWhileBusy->SetValue(read("WaitWhileBusy", 1) != 0);
    editRemainingTime->SetValue(workTimeText);
    editRestRemaining->SetValue(restTimeText);
    int fgRed = read("OSDFgColorR", 255) & 0xFF;
    int fgGreen = read("OSDFgColorG", 255) & 0xFF;
    int fgBlue = read("OSDFgColorB", 0) & 0xFF;
    int bgRed = read("OSDBgColorR", 0) & 0xFF;
    int bgGreen = read("OSDBgColorG", 0) & 0xFF;
    int bgBlue = read("OSDBgColorB", 255) & 0xFF;
    btnFontColor->SetBackgroundColour(wxColour(fgRed, fgGreen, fgBlue));
    btnBGColor->SetBackgroundColour(wxColour(bgRed, bgGreen, bgBlue));
    NameColourButtons();
    slTransparency->SetValue(read("OSDTransparecyLevel", 25));
    cbTransparent->SetValue(read("OSDTransparent", 0) != 0);
    cbTransparentClick(blank);
    cbOSD->SetValue(read("OSD", 0) != 0);
    cbOSDClick(blank);
    cbStartAtLogin->SetValue(platform::IsStartAtLoginEnabled());
    if (cbMinimize->GetValue())
        Close(false);
    // The end of a session may take the display away before anything asks the program to end,
    // or (on Windows) close the window, which only hides it, and then end the process: from here
    // on the controls hold the settings, and are kept then. Saved before, they would overwrite
    // the stored ones with what the controls start with.
    platform::WatchDisplayLoss([this] { SaveSettingsAtTheEnd(); });
    if (!endSessionWatched) {
        endSessionWatched = true;
        wxTheApp->Bind(wxEVT_END_SESSION, &TaviFrm::OnEndSession, this);
    }
}

void TaviFrm::OnEndSession(wxCloseEvent& event) {
    SaveSettingsAtTheEnd();
    event.Skip();
}
