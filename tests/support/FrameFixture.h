// A real main window under the test application, with the recording fake platform and a
// settings folder of its own for every test.
#pragma once

#include "TaviFrm.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchConfigFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/timer.h>

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fake::Reset();
        // The program as built, with the files that lie beside it.
        platform::fake::Set().programFilePath = PAUSEWELL_PROGRAM_FILE;
    }

    void TearDown() override { DestroyFrame(); }

    // The frame as start-up makes it: constructed, shown, settings loaded.
    TaviFrm& StartFrame() {
        frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Show(true);
        frame->LoadAndApplySettings();
        platform::fake::Calls().clear();
        return *frame;
    }

    // The frame only constructed, as before start-up loads the settings.
    TaviFrm& ConstructFrame() {
        frame = new TaviFrm(nullptr, 1, "Tavi");
        return *frame;
    }

    void DestroyFrame() {
        delete frame;
        frame = nullptr;
        wxTheApp->ProcessIdle();
    }

    void Tick(int count = 1) {
        wxTimerEvent event(*frame->timerUpdateControls);
        for (int i = 0; i < count; ++i)
            frame->timerUpdateControlsTimer(event);
    }

    static void Click(void (TaviFrm::*handler)(wxCommandEvent&), TaviFrm& target) {
        wxCommandEvent blank;
        (target.*handler)(blank);
    }

    std::vector<std::string>& Calls() { return platform::fake::Calls(); }

    ScratchConfigFolder scratchFolder;
    const wxString scratch = scratchFolder.path;
    TaviFrm* frame = nullptr;
};
