// The offer of five more minutes, made about a minute before a rest. It counts down and closes
// itself; nobody holds a pointer to it.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxTextCtrl;

class MoreMinutesDlg : public wxDialog {
public:
    MoreMinutesDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                wxDIALOG_NO_PARENT);

    // Shows the offer without taking the focus and starts the countdown.
    void ShowWarning();

    void OnClose(wxCloseEvent& event);
    void timerCloseTimer(wxTimerEvent& event);
    void btnCloseClick(wxCommandEvent& event);
    void btnTakeMoreClick(wxCommandEvent& event);

    wxTimer timerClose;
    wxButton* btnClose = nullptr;
    wxButton* btnTakeMore = nullptr;
    wxTextCtrl* memoText = nullptr;
    int secondsToClose = 10;

private:
    void CreateGUIControls();
    void MoveToCorner();
    void CloseOffer();

    wxDECLARE_EVENT_TABLE();
};
