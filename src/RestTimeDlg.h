// The window shown during a rest: a notice, the rest time left and a monitor-off button.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxStaticText;

class RestTimeDlg : public wxDialog {
public:
    RestTimeDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);

    void SetLabelText(const wxString& text);
    void btnMonitorOffClick(wxCommandEvent& event);

private:
    void OnClose(wxCloseEvent& event);
    void CreateGUIControls();
    void NameTimeLeft();

    wxButton* btnMonitorOff = nullptr;
    wxStaticText* lableTime = nullptr;
    wxStaticText* WxStaticText1 = nullptr;

    wxDECLARE_EVENT_TABLE();
};
