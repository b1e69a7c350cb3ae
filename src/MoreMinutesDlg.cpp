#include "MoreMinutesDlg.h"

#include "TaviFrm.h"
#include "platform/Platform.h"

#include <algorithm>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/icon.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {
const int ID_MEMOTEXT = 1001;
const int ID_BTNTAKEMORE = 1002;
const int ID_BTNCLOSE = 1003;
const int ID_TIMERCLOSE = 1004;

// The height a paragraph takes in the window's font when its lines break between words (or, in a
// script without blanks, anywhere) at the given width.
int WrappedTextHeight(wxWindow& window, const wxString& text, int width) {
    wxClientDC dc(&window);
    dc.SetFont(window.GetFont());
    int lines = 0;
    wxString line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString longer = line.empty() ? word : line + " " + word;
        if (line.empty() || dc.GetTextExtent(longer).x <= width) {
            line = longer;
            continue;
        }
        lines += (dc.GetTextExtent(line).x + width - 1) / width;
        line = word;
    }
    lines += (dc.GetTextExtent(line).x + width - 1) / width;
    return lines * dc.GetCharHeight();
}

wxString ClosingText(int seconds) {
    return wxString::Format(wxPLURAL("Closing in %d seconds", "Closing in %d seconds", seconds),
                            seconds);
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MoreMinutesDlg, wxDialog)
    EVT_CLOSE(MoreMinutesDlg::OnClose)
    EVT_TIMER(ID_TIMERCLOSE, MoreMinutesDlg::timerCloseTimer)
    EVT_BUTTON(ID_BTNCLOSE, MoreMinutesDlg::btnCloseClick)
    EVT_BUTTON(ID_BTNTAKEMORE, MoreMinutesDlg::btnTakeMoreClick)
wxEND_EVENT_TABLE()
// clang-format on

MoreMinutesDlg::MoreMinutesDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style), timerClose(this, ID_TIMERCLOSE) {
    CreateGUIControls();
    // The settings window owns it, but a window manager must not bring that window back from
    // the minimized state with it.
    platform::DetachFromParentWindow(*this);
    SetIcon(platform::LoadIconResource("ICON_MAIN"));
    secondsToClose = 10;
}

void MoreMinutesDlg::CreateGUIControls() {
    SetTitle(_("Pausewell - 5 more minutes?"));
    SetIcon(wxNullIcon);

    btnClose = new wxButton(this, ID_BTNCLOSE, ClosingText(10), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "btnClose");
    btnTakeMore = new wxButton(this, ID_BTNTAKEMORE, _("Take 5 minutes more"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "btnTakeMore");
    btnTakeMore->SetFont(
        wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false));
    // Lines break between words, as in a rich edit control (character wrapping would split
    // words where GTK honours it).
    memoText = new wxTextCtrl(this, ID_MEMOTEXT, "", wxDefaultPosition, FromDIP(wxSize(356, 88)),
                              wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH | wxTE_RICH2 |
                                  wxTE_WORDWRAP,
                              wxDefaultValidator, "memoText");
    // One paragraph, translated as a whole.
    memoText->AppendText(_("You should have a rest in one minute. The system will be locked and "
                           "futher work will not be possible until the end of the rest period. "
                           "But you can take now (only once) 5 minutes more time to finish urgent "
                           "task."));
    memoText->SetFocus();
    memoText->SetInsertionPointEnd();
    // Tall enough for the whole paragraph, however long it is in the user's language; the margins
    // of the box come off its width and onto its height.
    const int margin = memoText->GetCharWidth();
    const wxSize least = memoText->GetSize();
    memoText->SetMinSize(wxSize(
        least.x,
        std::max(least.y, WrappedTextHeight(*memoText, memoText->GetValue(), least.x - 4 * margin) +
                              2 * margin)));

    // The text above, "Take 5 minutes more" at the left and the countdown at the right, each
    // as large as its text needs.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnTakeMore);
    buttons->AddStretchSpacer();
    buttons->Add(btnClose);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(memoText, 1, wxEXPAND | wxALL, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(sizer);

    MoveToCorner();
    // The window manager's frame may turn out larger or smaller than the toolkit guessed before
    // the dialog was shown; the corner is kept then.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        MoveToCorner();
        event.Skip();
    });
}

void MoreMinutesDlg::MoveToCorner() {
    // 50 pixels in from the right and bottom edges of the whole primary screen (the task bar is
    // not taken into account), wherever that screen starts on a desktop of several.
    const wxRect screen = wxDisplay().GetGeometry();
    const wxSize outer = GetSize();
    Move(screen.GetRight() + 1 - outer.GetWidth() - 50,
         screen.GetBottom() + 1 - outer.GetHeight() - 50);
}

void MoreMinutesDlg::ShowWarning() {
    ShowWithoutActivating();
    timerClose.Start(1000, wxTIMER_CONTINUOUS);
}

void MoreMinutesDlg::CloseOffer() {
    timerClose.Stop();
    Destroy();
}

void MoreMinutesDlg::timerCloseTimer(wxTimerEvent&) {
    int n = secondsToClose;
    if (n == 0) {
        CloseOffer();
        return;
    }
    btnClose->SetLabel(ClosingText(n));
    secondsToClose = n - 1;
}

void MoreMinutesDlg::btnCloseClick(wxCommandEvent&) { CloseOffer(); }

void MoreMinutesDlg::btnTakeMoreClick(wxCommandEvent&) {
    timerClose.Stop();
    if (auto* frame = dynamic_cast<TaviFrm*>(GetParent()))
        frame->GetMoreMinutes(5);
    Destroy();
}

void MoreMinutesDlg::OnClose(wxCloseEvent&) { CloseOffer(); }
