// The settings window as start-up makes it and the About dialog beside it, made once for a group
// of checks, with a settings folder of their own; the ticks are the tests'.
#pragma once

#include "AboutDlg.h"
#include "DesktopSupport.h"
#include "support/ScratchConfigFolder.h"
#include "TaviFrm.h"

#include <memory>
#include <wx/app.h>
#include <wx/timer.h>

struct SharedWindows {
    void Make(wxPoint framePlace, wxPoint aboutPlace) {
        scratch = std::make_unique<ScratchConfigFolder>();
        frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Show(true);
        frame->LoadAndApplySettings();
        frame->timerUpdateControls->Stop();
        frame->Move(framePlace);
        about = new AboutDlg(frame, 1, "About", wxDefaultPosition, wxDefaultSize,
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);
        about->Move(aboutPlace);
        about->Show();
        WaitFor([this] { return frame->IsShownOnScreen() && about->IsShownOnScreen(); });
    }

    void Release() {
        about->Destroy();
        delete frame;
        wxTheApp->ProcessIdle();
        scratch.reset();
    }

    std::unique_ptr<ScratchConfigFolder> scratch;
    TaviFrm* frame = nullptr;
    AboutDlg* about = nullptr;
};
