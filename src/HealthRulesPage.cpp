/*
 * Builds candidate paths from the program file's own folder and turns the first that exists into a
 * URL.
 */
#include "HealthRulesPage.h"

#include "platform/Platform.h"

#include <wx/filename.h>

namespace {
const char* const kPageName = "healthy-work.html";
} // namespace

wxString HealthRulesPageUrl() {
    const std::string programFile = platform::ProgramFilePath();
    // With an empty folder, the first candidate below would resolve against the working directory.
    if (programFile.empty())
        return "";
    const wxString programFolder = wxFileName(wxString::FromUTF8(programFile)).GetPath();
    for (const wxString& folder :
         {programFolder, programFolder + "/" + PAUSEWELL_DOC_FROM_PROGRAM_FOLDER}) {
        wxFileName page(folder, kPageName);
        // Folds any ".." out of the joined path: /opt/bin/../doc becomes /opt/doc.
        page.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (page.FileExists())
            return wxFileName::FileNameToURL(page);
    }
    return "";
}
