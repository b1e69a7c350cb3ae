#include "TaviApp.h"

#include "ProgramLanguage.h"
#include "TaviFrm.h"

bool TaviFrmApp::OnInit() {
    ProgramLanguage::Apply();
    // Idle and update-UI events only for the windows that ask for them: after every tick the
    // toolkit would otherwise send both to each of the settings window's controls, which use
    // neither.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    auto* frame = new TaviFrm(nullptr, 1, "Tavi", wxDefaultPosition, wxDefaultSize,
                              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    frame->LoadAndApplySettings();
    return true;
}

int TaviFrmApp::OnExit() { return 0; }

void TaviFrmApp::BringMainWindowForward() {
    // Not once the main window is going, at a quit.
    auto* frame = dynamic_cast<TaviFrm*>(GetTopWindow());
    if (frame != nullptr && !IsScheduledForDestruction(frame))
        frame->BringForward();
}

// Every language the program speaks is written left to right. Asking the toolkit gives the same
// answer, but it first builds its table of all known languages, a quarter of a MiB kept for the
// life of the process.
wxLayoutDirection TaviFrmApp::GetLayoutDirection() const {
    return wxLayout_LeftToRight;
}
