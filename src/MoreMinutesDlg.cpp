#include "MoreMinutesDlg.h"

#include "platform/Platform.h"
#include "TabOrder.h"
#include "TaviFrm.h"
#include "TextScale.h"

#include <algorithm>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/icon.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {
const int ID_MEMOTEXT = 1001;
const int ID_BTNTAKEMORE = 1002;
const int ID_BTNCLOSE = 1003;
const int ID_TIMERCLOSE = 1004;

// How many lines the text takes, broken between words at `width` in the window's font; a word
// wider than a line (a whole sentence, in a script without blanks) is broken anywhere.
int LinesAt(const wxWindow& window, const wxString& text, int width) {
    width = std::max(width, 1);
    int lines = 1;
    int lineWidth = 0;
    const int space = window.GetTextExtent(" ").x;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        if (word.empty())
            continue;
        const int wordWidth = window.GetTextExtent(word).x;
        if (lineWidth > 0 && lineWidth + space + wordWidth > width) {
            ++lines;
            lineWidth = 0;
        }
        lineWidth += (lineWidth > 0 ? space : 0) + wordWidth;
        if (lineWidth > width) {
            lines += (lineWidth - 1) / width;
            lineWidth %= width;
        }
    }
    return lines;
}

wxString ClosingText(int seconds) {
    return wxString::Format(wxPLURAL("&Closing in %d seconds", "&Closing in %d seconds", seconds),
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
    btnTakeMore = new wxButton(this, ID_BTNTAKEMORE, _("&Take 5 minutes more"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "btnTakeMore");
    btnTakeMore->SetFont(FontFollowingDesktop(8, wxFONTWEIGHT_BOLD));
    // Escape closes the offer as its countdown button does: no more minutes.
    SetEscapeId(ID_BTNCLOSE);
    // Lines break between words, as in a rich edit control (character wrapping would split
    // words where GTK honours it).
    memoText =
        new wxTextCtrl(this, ID_MEMOTEXT, "", wxDefaultPosition, wxDefaultSize,
                       wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH | wxTE_RICH2 | wxTE_WORDWRAP,
                       wxDefaultValidator, "memoText");
    // One paragraph, translated as a whole.
    const wxString offer = _("You should have a rest in one minute. The system will be locked and "
                             "futher work will not be possible until the end of the rest period. "
                             "But you can take now (only once) 5 minutes more time to finish "
                             "urgent task.");
    memoText->AppendText(offer);
    // The whole text is shown, however large the desktop's text and however long the paragraph
    // in the user's language: the box is as wide as drawn, grown with the text, and as high as its
    // lines need, with one to spare.
    wxSize memoSize = SizeFollowingText(*memoText, wxSize(356, 88));
    const int textWidth = memoSize.x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, memoText) -
                          4 * memoText->GetCharWidth();
    memoSize.y = std::max(memoSize.y,
                          (LinesAt(*memoText, offer, textWidth) + 1) * memoText->GetCharHeight() +
                              memoText->GetCharHeight() / 2);
    memoText->SetMinSize(memoSize);
    memoText->SetFocus();
    memoText->SetInsertionPointEnd();

    // The text above, "Take 5 minutes more" at the left and the countdown at the right, each
    // as large as its text needs.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnTakeMore);
    buttons->AddStretchSpacer();
    buttons->AddSpacer(FromDIP(6)); // the two never touch
    buttons->Add(btnClose);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(memoText, 1, wxEXPAND | wxALL, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(sizer);
    OrderChildrenAsLaidOut(*this); // the text, then the buttons from the left

    // A screen reader reads the offer out as it appears, though it does not take the focus.
    platform::SetAccessibleRole(*this, platform::AccessibleRole::Notification);
    platform::SetAccessibleDescription(*this, offer.ToStdString(wxConvUTF8));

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
    platform::AnnounceShownWithoutFocus(*this);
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
