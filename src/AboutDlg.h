// The About dialog: icon, name, version, links and the license text.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxHyperlinkCtrl;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class AboutDlg : public wxDialog {
public:
    AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);

    // Only asks the dialog to close; OnClose then ends the modal run or destroys the dialog.
    void btnOKClick(wxCommandEvent& event);

    wxStaticText* lbVersion = nullptr;
    wxHyperlinkCtrl* WxHyperLinkCtrl2 = nullptr;
    wxStaticText* WxStaticText4 = nullptr;
    wxTextCtrl* WxMemo1 = nullptr;
    wxHyperlinkCtrl* WxHyperLinkCtrl1 = nullptr;
    wxStaticText* WxStaticText3 = nullptr;
    wxStaticText* WxStaticText2 = nullptr;
    wxStaticText* WxStaticText1 = nullptr;
    wxButton* btnOK = nullptr;
    wxStaticBitmap* icon = nullptr;

private:
    void OnClose(wxCloseEvent& event);
    // Makes all controls but the icon, which the constructor adds afterwards.
    void CreateGUIControls();
    // Must run last: it measures the icon and the license box to wrap the description.
    void LayOutControls();

    wxDECLARE_EVENT_TABLE();
};
