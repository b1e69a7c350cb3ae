#include "ProgramLanguage.h"

#include "platform/Platform.h"

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

void ProgramLanguage::Apply() {
    // Fails where the user's locale is not installed; the catalogs are chosen all the same.
    wxUILocale::UseDefault();

    const std::string programFile = platform::ProgramFilePath();
    if (!programFile.empty()) {
        const wxString folder = wxFileName(wxString::FromUTF8(programFile)).GetPath();
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder + "/locale");
        wxFileName installed(folder + "/" + PAUSEWELL_LOCALE_FROM_PROGRAM_FOLDER, "");
        installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(installed.GetPath());
    }

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    // The toolkit's texts (a link's menu, its error messages), where its catalog is installed.
    translations->AddStdCatalog();
    // The program's own texts are English, so English comes before a later language of the
    // user's list that has a catalog.
    translations->AddCatalog("pausewell", wxLANGUAGE_ENGLISH_US);
}
