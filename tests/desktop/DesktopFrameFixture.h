// The real main window on the test's own desktop, with a settings folder of the test's own.
#pragma once

#include "support/ScratchConfigFolder.h"
#include "TaviFrm.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

class DesktopFrameFixture : public ::testing::Test {
protected:
    void TearDown() override { DestroyFrame(); }

    // The frame only constructed, as before start-up loads the settings. `frame` turns null once
    // the window is gone, also where it ends itself (a quit).
    TaviFrm& ConstructFrame() {
        frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == frame)
                frame = nullptr;
            event.Skip();
        });
        return *frame;
    }

    // The frame as start-up makes it, with the default settings; its ticks are the test's.
    TaviFrm& StartFrame() {
        ConstructFrame();
        frame->Show(true);
        frame->LoadAndApplySettings();
        frame->timerUpdateControls->Stop();
        return *frame;
    }

    void DestroyFrame() {
        delete frame;
        frame = nullptr;
        wxTheApp->ProcessIdle();
    }

    void Tick() {
        wxTimerEvent tick(*frame->timerUpdateControls);
        frame->timerUpdateControlsTimer(tick);
    }

    ScratchConfigFolder scratchFolder;
    TaviFrm* frame = nullptr;
};
