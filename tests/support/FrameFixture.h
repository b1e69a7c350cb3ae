// A real main window under the test application, with the recording fake platform and a
// settings folder of its own for every test (on Windows: an empty settings key in the registry).
#pragma once

#include "TaviFrm.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/utils.h>
#ifdef __WXMSW__
#include <wx/msw/registry.h>
#endif

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = wxFileName::CreateTempFileName("pausewell-test");
        wxRemoveFile(scratch);
        wxFileName::Mkdir(scratch, 0700);
        wxSetEnv("XDG_CONFIG_HOME", scratch);
#ifdef __WXMSW__
        wxRegKey settingsKey(wxRegKey::HKCU, "Software\\Pausewell");
        if (settingsKey.Exists())
            settingsKey.DeleteSelf();
#endif
        platform::fake::Reset();
    }

    void TearDown() override {
        DestroyFrame();
        wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
    }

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

    TaviFrm* frame = nullptr;
    wxString scratch;
};
