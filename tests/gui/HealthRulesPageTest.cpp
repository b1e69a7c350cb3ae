// The main window's link to the rules of healthy work opens the page that comes with the program:
// beside the program file as built, or in the documentation folder of an installation.
#include "support/FrameFixture.h"

#include <fstream>
#include <sstream>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>

namespace {

std::string FileText(const wxString& path) {
    std::ifstream file(path.fn_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class HealthRulesPageTest : public FrameFixture {
protected:
    // The file the link's address names; "" when it names no file that exists.
    wxString LinkedFile() {
        const wxString url = frame->WxHyperLinkCtrl1->GetURL();
        if (!url.StartsWith("file://"))
            return "";
        const wxFileName file = wxFileName::URLToFileName(url);
        return file.FileExists() ? file.GetFullPath() : "";
    }

    void WritePage(const wxString& folder, const char* text) {
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        std::ofstream(wxFileName(folder, "healthy-work.html").GetFullPath().fn_str()) << text;
    }
};

TEST_F(HealthRulesPageTest, TheBuiltProgramOpensThePageBesideIt) {
    TaviFrm& f = ConstructFrame(); // the fixture's program file is the one built
    const wxString page = LinkedFile();
    ASSERT_FALSE(page.empty()) << f.WxHyperLinkCtrl1->GetURL();
    // Compared as files: under Wine the page's path carries the drive that the built one lacks.
    EXPECT_TRUE(wxFileName(page).SameAs(
        wxFileName(wxFileName(PAUSEWELL_PROGRAM_FILE).GetPath(), "healthy-work.html")))
        << page;
    const std::string text = FileText(page);
    EXPECT_EQ(text, FileText(PAUSEWELL_RES_DIR "/healthy-work.html"));
    EXPECT_NE(text.find("<title>Rules of healthy work at the computer</title>"), std::string::npos);
    EXPECT_TRUE(f.WxHyperLinkCtrl1->IsEnabled());
}

TEST_F(HealthRulesPageTest, BesideTheProgramComesBeforeTheInstalledDocumentation) {
    const wxString prefix = scratch + "/prefix";
    const wxString programFolder = prefix + "/lib/pausewell";
    const wxString docFolder = prefix + "/share/doc/pausewell";
    platform::fake::Set().programFilePath = (programFolder + "/pausewell").ToStdString();
    struct Case {
        bool beside;
        bool installed;
        const char* opened; // the page's text, or null for none
    };
    for (const Case& c : {Case{false, true, "installed"}, Case{true, true, "beside"},
                          Case{false, false, nullptr}}) {
        SCOPED_TRACE(c.opened ? c.opened : "none");
        wxFileName::Rmdir(prefix, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(programFolder, 0700, wxPATH_MKDIR_FULL);
        if (c.beside)
            WritePage(programFolder, "beside");
        if (c.installed)
            WritePage(docFolder, "installed");
        TaviFrm& f = ConstructFrame();
        if (c.opened != nullptr) {
            EXPECT_EQ(FileText(LinkedFile()), c.opened) << f.WxHyperLinkCtrl1->GetURL();
            EXPECT_TRUE(f.WxHyperLinkCtrl1->IsEnabled());
            EXPECT_EQ(f.WxHyperLinkCtrl1->GetToolTipText(), "");
        } else {
            // Nowhere to go: the link is off and says why.
            EXPECT_FALSE(f.WxHyperLinkCtrl1->IsEnabled());
            EXPECT_NE(f.WxHyperLinkCtrl1->GetToolTipText(), "");
        }
        DestroyFrame();
    }
}

} // namespace
