#include "TaviApp.h"

#include "TaviFrm.h"
#include "platform/Platform.h"

bool TaviFrmApp::OnInit() {
    auto* frame = new TaviFrm(nullptr, 1, "Tavi", wxDefaultPosition, wxDefaultSize,
                              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    frame->LoadAndApplySettings();
    // Asked to terminate, the program quits as "Quit" does: settings saved, input released.
    platform::WatchQuitSignals([this] {
        if (wxWindow* top = GetTopWindow())
            top->Destroy();
    });
    return true;
}

int TaviFrmApp::OnExit() { return 0; }
