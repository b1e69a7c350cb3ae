#include "RestTimeDlg.h"

#include "platform/Platform.h"
#include "TextScale.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const int ID_WXSTATICTEXT1 = 1001;
const int ID_LABLETIME = 1002;
const int ID_BTNMONITOROFF = 1003;
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(RestTimeDlg, wxDialog)
    EVT_CLOSE(RestTimeDlg::OnClose)
    EVT_BUTTON(ID_BTNMONITOROFF, RestTimeDlg::btnMonitorOffClick)
wxEND_EVENT_TABLE()
// clang-format on

RestTimeDlg::RestTimeDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    CreateGUIControls();
    // The settings window owns it, but a window manager must not bring that window back from
    // the minimized state with it.
    platform::DetachFromParentWindow(*this);
}

void RestTimeDlg::CreateGUIControls() {
    SetTitle(_("Rest time"));
    SetIcon(wxNullIcon);

    btnMonitorOff = new wxButton(this, ID_BTNMONITOROFF, _("&monitor off"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "btnMonitorOff");
    btnMonitorOff->SetFont(FontFollowingDesktop(7, wxFONTWEIGHT_NORMAL));
    btnMonitorOff->Enable(platform::IsMonitorPowerAvailable());
    lableTime = new wxStaticText(this, ID_LABLETIME, "0:00:00", wxDefaultPosition, wxDefaultSize,
                                 0, "lableTime");
    lableTime->SetFont(FontFollowingDesktop(20, wxFONTWEIGHT_BOLD, false, "@Arial Unicode MS"));
    WxStaticText1 = new wxStaticText(this, ID_WXSTATICTEXT1,
                                     _("Consider to have a break for rest. Stay away from PC "),
                                     wxDefaultPosition, wxDefaultSize, 0, "WxStaticText1");

    // The notice on top, the time in the middle below it and the button at the right; sized to
    // what the texts need with the toolkit's fonts.
    auto* timeRow = new wxBoxSizer(wxHORIZONTAL);
    timeRow->AddStretchSpacer();
    timeRow->Add(lableTime, 0, wxALIGN_CENTER_VERTICAL);
    timeRow->AddStretchSpacer();
    timeRow->Add(btnMonitorOff, 0, wxALIGN_BOTTOM);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(WxStaticText1, 0, wxALL, 10);
    sizer->Add(timeRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(sizer);
    Center();

    // A screen reader reads the notice and the time left as the window takes the focus.
    platform::SetAccessibleRole(*this, platform::AccessibleRole::Dialog);
    NameTimeLeft();
}

// Screen readers leave a dialog's labels of fewer than three words out when they read it: the
// time is read with the words that say what it is.
void RestTimeDlg::NameTimeLeft() {
    platform::SetAccessibleName(
        *lableTime,
        (_("Rest time remaining:") + " " + lableTime->GetLabel()).ToStdString(wxConvUTF8));
}

void RestTimeDlg::SetLabelText(const wxString& text) {
    if (lableTime->GetLabel() == text)
        return;
    lableTime->SetLabel(text);
    NameTimeLeft();
    Layout();
}

void RestTimeDlg::OnClose(wxCloseEvent&) { Destroy(); }

void RestTimeDlg::btnMonitorOffClick(wxCommandEvent&) {
    // Half a second for the press to pass, with the program going on meanwhile.
    platform::SwitchMonitorOffLater(500, nullptr);
}
