// The application object: creates and shows the main window.
#pragma once

#include <wx/app.h>

class TaviFrmApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    wxLayoutDirection GetLayoutDirection() const override;

    // The program was started again in the session: its main window comes to the user.
    void BringMainWindowForward();
};

wxDECLARE_APP(TaviFrmApp);
