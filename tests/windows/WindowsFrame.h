// The main window with the Windows backend and a registry without settings, for the tests that
// run it against the system's own services.
#pragma once

#include "TaviFrm.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <windows.h>

class WindowsFrame : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
        frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Show(true);
        frame->LoadAndApplySettings();
    }

    void TearDown() override {
        delete frame;
        wxTheApp->ProcessIdle();
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
    }

    TaviFrm* frame = nullptr;
};
