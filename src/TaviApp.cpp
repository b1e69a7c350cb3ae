#include "TaviApp.h"

#include "TaviFrm.h"

bool TaviFrmApp::OnInit() {
    auto* frame = new TaviFrm(nullptr, 1, "Tavi", wxDefaultPosition, wxDefaultSize,
                              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    frame->LoadAndApplySettings();
    return true;
}

int TaviFrmApp::OnExit() { return 0; }
