/*
 * Checks the About dialog against a scratch program folder and a faked program path and version.
 * Most tests build the dialog directly, without a modal run, read its controls and destroy it. The
 * last one opens it through the main window's click handler, where the closing has to be queued
 * beforehand because the modal run blocks the test.
 */
#include "AboutDlg.h"
#include "support/FrameFixture.h"

#include <fstream>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// Keeps what the toolkit's error log reports, instead of showing it.
class CapturedLog : public wxLog {
public:
    // SetActiveTarget returns the target it replaces; the destructor puts that one back, so
    // nothing logs to this object after its scope ends.
    CapturedLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~CapturedLog() override { wxLog::SetActiveTarget(previous); }
    wxString text;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override { text += message + "\n"; }

private:
    wxLog* previous;
};

class AboutDlgTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // The trailing separator lets the tests append a file name directly.
        programFolder = scratch + wxFILE_SEP_PATH + "program" + wxFILE_SEP_PATH;
        wxFileName::Mkdir(programFolder, 0700);
        platform::fake::Set().programFilePath = (programFolder + "pausewell").ToStdString();
    }

    void WriteFile(const wxString& path, const char* text) {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a dialog reads it. An existing file is replaced.
        std::ofstream(path.ToStdString()) << text;
    }

    AboutDlg* Build() {
        return new AboutDlg(nullptr, 1, "About", wxDefaultPosition, wxDefaultSize,
                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);
    }

    wxString programFolder;
};

TEST_F(AboutDlgTest, VersionLabelFollowsWhatTheProgramFileSays) {
    struct Case {
        std::optional<std::string> version;
        const char* shown;
    };
    for (const Case& c : {Case{std::string("1.0.2.56"), "1.0.2.56"},
                          Case{std::nullopt, "0.0.0.0"}, Case{std::string(), ""}}) {
        platform::fake::Set().programFileVersion = c.version;
        AboutDlg* about = Build();
        EXPECT_EQ(about->lbVersion->GetLabel(), c.shown);
        about->Destroy();
    }
}

TEST_F(AboutDlgTest, EachLinkShowsItsOwnTarget) {
    AboutDlg* about = Build();
    EXPECT_TRUE(about->WxHyperLinkCtrl1->GetURL().StartsWith("mailto:"));
    EXPECT_TRUE(about->WxHyperLinkCtrl2->GetURL().StartsWith("https://"));
    for (const wxHyperlinkCtrl* link : {about->WxHyperLinkCtrl1, about->WxHyperLinkCtrl2})
        EXPECT_EQ(link->GetLabel(), link->GetURL());
    about->Destroy();
}

TEST_F(AboutDlgTest, LicenseComesFromBesideTheProgramNotTheCurrentFolder) {
    WriteFile(programFolder + "license.txt", "the program's license");
    wxString elsewhere = scratch + "/elsewhere";
    wxFileName::Mkdir(elsewhere, 0700);
    WriteFile(elsewhere + "/license.txt", "a stranger's license");
    wxString previous = wxGetCwd();
    // Only the construction runs in the other folder: a lookup relative to the current folder
    // would pick up the decoy there.
    wxSetWorkingDirectory(elsewhere);
    AboutDlg* about = Build();
    wxSetWorkingDirectory(previous);
    EXPECT_EQ(about->WxMemo1->GetValue(), "the program's license");
    about->Destroy();
}

TEST_F(AboutDlgTest, MissingLicenseLeavesTheBoxEmptyAndTheLogNamesIt) {
    // Must be in place before Build, since the missing file is reported during construction.
    CapturedLog log;
    AboutDlg* about = Build();
    EXPECT_EQ(about->WxMemo1->GetValue(), "");
    EXPECT_NE(log.text.Find(programFolder + "license.txt"), wxNOT_FOUND) << log.text;
    about->Destroy();
}

TEST_F(AboutDlgTest, EachClickBuildsAFreshModalDialogThatDestroysItself) {
    WriteFile(programFolder + "license.txt", "first");
    TaviFrm& f = StartFrame();
    auto openAndClose = [&](bool byButton) {
        // Queued before the click, so that it runs inside the dialog's own event loop.
        wxTheApp->CallAfter([byButton] {
            auto* about = dynamic_cast<AboutDlg*>(wxFindWindowByName("dialog"));
            ASSERT_NE(about, nullptr);
            ASSERT_TRUE(about->IsModal());
            if (byButton) {
                wxCommandEvent blank;
                about->btnOKClick(blank);
            } else {
                about->Close(); // the caption's close box
            }
        });
        Click(&TaviFrm::cbAboutClick, f); // returns once the modal run ends
        // Destroy only marks a top-level window for deletion; idle processing then deletes it.
        wxTheApp->ProcessIdle();
        EXPECT_EQ(wxFindWindowByName("dialog"), nullptr) << "destroyed";
    };
    openAndClose(true);
    WriteFile(programFolder + "license.txt", "second");
    // Queued ahead of the closing call in openAndClose, so it runs first, while the dialog is
    // still open.
    wxTheApp->CallAfter([] {
        auto* about = dynamic_cast<AboutDlg*>(wxFindWindowByName("dialog"));
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->WxMemo1->GetValue(), "second") << "read again for a new dialog";
    });
    openAndClose(false);
}

} // namespace
