#include "AboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace {
const int ID_BTNOK = 1003;
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(AboutDlg, wxDialog)
    EVT_CLOSE(AboutDlg::OnClose)
    EVT_BUTTON(ID_BTNOK, AboutDlg::btnOKClick)
wxEND_EVENT_TABLE()
// clang-format on

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                   const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    CreateGUIControls();
}

void AboutDlg::CreateGUIControls() {
    SetTitle("About");
    btnOK = new wxButton(this, ID_BTNOK, "Close", wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "btnOK");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(btnOK, 0, wxALIGN_CENTER | wxALL, 10);
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
}

void AboutDlg::btnOKClick(wxCommandEvent&) { Close(false); }

void AboutDlg::OnClose(wxCloseEvent&) { Destroy(); }
