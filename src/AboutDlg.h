// The About dialog: name, version, links and the license text.
#pragma once

#include <wx/dialog.h>

class wxButton;

class AboutDlg : public wxDialog {
public:
    AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);

    void btnOKClick(wxCommandEvent& event);

private:
    void OnClose(wxCloseEvent& event);
    void CreateGUIControls();

    wxButton* btnOK = nullptr;

    wxDECLARE_EVENT_TABLE();
};
