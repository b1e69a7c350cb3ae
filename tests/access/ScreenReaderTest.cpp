// The windows as a screen reader meets them on the accessibility bus that own-setting-desktop
// starts for the setting "screen-reader": the names and roles read through AT-SPI, and what Orca
// itself, running headless, says when the offer of more minutes and a rest come.
#include "AboutDlg.h"
#include "DesktopSupport.h"
#include "MoreMinutesDlg.h"
#include "RestTimeDlg.h"
#include "SharedWindows.h"
#include "TaviFrm.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/timer.h>

namespace {

const std::string kTests = PAUSEWELL_ACCESS_TESTS;

struct AccessibleObject {
    std::string role;
    std::string name;
    std::string description;
    std::string labels; // the names of the objects it is labelled by, '|' between them
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator))
        fields.push_back(field);
    return fields;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs a program to its end with its output into a file, while the toolkit goes on answering
// the accessibility bus; false when it has not ended within ten seconds.
bool RunToFile(const std::vector<std::string>& command, const std::string& output) {
    std::vector<std::string> shell = {"/bin/sh", "-c", "out=$1; shift; exec \"$@\" > \"$out\"",
                                      "sh", output};
    shell.insert(shell.end(), command.begin(), command.end());
    ChildProcess child(shell);
    int status = 0;
    return WaitFor([&] { return waitpid(child.Pid(), &status, WNOHANG) == child.Pid(); }) &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ScreenReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A rest window takes the focus, which the window manager gives.
        windowManager = StartWindowManager().release();
        windows.Make(wxPoint(600, 0), wxPoint(0, 0));
        frame = windows.frame;
    }

    static void TearDownTestSuite() {
        windows.Release();
        delete windowManager;
    }

    void TearDown() override {
        frame->StopRest();
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* offer = dynamic_cast<MoreMinutesDlg*>(window))
                offer->Destroy();
        wxTheApp->ProcessIdle();
    }

    // The offer as the schedule makes it a minute before a rest.
    static void OfferMoreMinutes() {
        frame->cbMoreMinutes->SetValue(true);
        // The offer at once, not held while the desktop's busy signs are asked.
        frame->cbWaitWhileBusy->SetValue(false);
        frame->isWorking = true;
        frame->canOfferMoreMinutes = true;
        frame->workTimeLeft = 64;
        wxTimerEvent tick(*frame->timerUpdateControls);
        frame->timerUpdateControlsTimer(tick);
    }

    static ChildProcess* windowManager;
    static SharedWindows windows;
    static TaviFrm* frame;
};

ChildProcess* ScreenReader::windowManager = nullptr;
SharedWindows ScreenReader::windows;
TaviFrm* ScreenReader::frame = nullptr;

TEST_F(ScreenReader, ControlsAndWindowsHaveTheirNamesAndRoles) {
    OfferMoreMinutes();
    frame->StartRest();
    WaitFor([] { return frame->restDlg->IsShownOnScreen(); });

    const std::string tree = std::string(wxFileName::CreateTempFileName("tree").utf8_str());
    ASSERT_TRUE(RunToFile({kTests + "/accessible-tree.py", std::to_string(getpid())}, tree));
    std::vector<AccessibleObject> objects;
    for (const std::string& line : Split(FileText(tree), '\n')) {
        std::vector<std::string> fields = Split(line, '\t');
        fields.resize(6);
        objects.push_back({fields[1], fields[2], fields[3], fields[5]});
    }
    wxRemoveFile(tree);

    std::vector<AccessibleObject> expected = {
        {"frame", "Pausewell", "", ""},
        {"spin button", "Rest length in minutes", "", "Make"},
        {"spin button", "Working period length in minutes", "", "min. break every"},
        {"text", "", "", "Time remainig until next rest:"},
        {"text", "", "", "Rest time remaining:"},
        {"slider", "Transparency level of the OSD", "Transparency level of the OSD", ""},
        {"push button", "Font color: yellow", "Selects font color of the OSD", "Font color:"},
        {"push button", "BG color: blue", "Selects background color of the OSD", "BG color:"},
        {"link", "Rules of healthy work at the computer", "", ""},
        {"dialog", "About", "", ""},
        {"link", "https://pausewell.example.org/", "", "Homepage:"},
        {"link", "mailto:developers@pausewell.example.org", "",
         "Copyright (c) 2026 The Pausewell developers"},
        {"text", "License", "", ""},
        {"dialog", "Rest time", "", ""},
        {"label", "Consider to have a break for rest. Stay away from PC ", "", ""},
        {"label", "Rest time remaining: 0:10:00", "", ""},
        {"notification", "Pausewell - 5 more minutes?",
         "You should have a rest in one minute. The system will be locked and futher work will "
         "not be possible until the end of the rest period. But you can take now (only once) 5 "
         "minutes more time to finish urgent task.",
         ""},
    };
    // Each check box by its own label, and by no other text.
    for (wxWindow* child : frame->mainPanel->GetChildren())
        if (auto* box = dynamic_cast<wxCheckBox*>(child))
            expected.push_back({"check box", box->GetLabelText().ToStdString(),
                                box->GetToolTipText().ToStdString(), ""});
    for (AccessibleObject& wanted : expected) // as the tree is printed, a line each
        std::replace(wanted.description.begin(), wanted.description.end(), '\n', ' ');
    for (const AccessibleObject& wanted : expected) {
        SCOPED_TRACE(wanted.role + " \"" + wanted.name + "\"");
        bool found = false;
        for (const AccessibleObject& object : objects)
            found = found || (object.role == wanted.role && object.name == wanted.name &&
                              object.labels == wanted.labels &&
                              object.description.find(wanted.description) == 0);
        EXPECT_TRUE(found) << "not on the accessibility bus as such";
    }
}

TEST_F(ScreenReader, OrcaReadsOutTheOfferAndTheRestAsTheyCome) {
    const wxString folder = wxFileName::CreateTempFileName("orca");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder, 0700);
    const std::string log = std::string(folder.utf8_str()) + "/speech.log";
    ChildProcess orca(
        {kTests + "/orca-speech-log", log, std::string(folder.utf8_str()) + "/prefs"});
    ASSERT_TRUE(WaitFor([&] {
        return FileText(log).find("ORCA: Starting ATSPI registry.") != std::string::npos;
    })) << "Orca did not start";
    const auto spoken = [&log](const std::string& words) {
        return WaitFor([&] {
            const std::string text = FileText(log);
            for (const std::string& line : Split(text, '\n'))
                if (line.find("SPEECH OUTPUT: '") != std::string::npos &&
                    line.find(words) != std::string::npos)
                    return true;
            return false;
        });
    };

    // Without the focus, the offer is read out as it appears.
    OfferMoreMinutes();
    EXPECT_TRUE(spoken("Pausewell - 5 more minutes?"));
    EXPECT_TRUE(spoken("You should have a rest in one minute."));
    // The rest window, with its notice and the whole rest, as it takes the focus.
    frame->StartRest();
    EXPECT_TRUE(spoken("Rest time dialog"));
    EXPECT_TRUE(spoken("Consider to have a break for rest. Stay away from PC"));
    EXPECT_TRUE(spoken("Rest time remaining: 0:10:00"));
    if (HasFailure())
        std::cerr << "Orca's log:\n" << FileText(log);
    // Orca takes its leave of the program over the bus, which the program must go on answering.
    kill(orca.Pid(), SIGTERM);
    int status = 0;
    WaitFor([&] { return waitpid(orca.Pid(), &status, WNOHANG) != 0; });
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
