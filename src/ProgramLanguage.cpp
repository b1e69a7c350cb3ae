#include "ProgramLanguage.h"

#include "platform/Platform.h"

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

namespace {

// The catalog of the first of the user's languages that the program speaks, a catalog of the
// whole locale name ("pt_BR") before one of its language ("de" for "de_AT.UTF-8"); "" for
// English, the program's own, which may come before a later language of the user's list.
wxString CatalogLanguage(const wxArrayString& catalogs) {
    for (const std::string& wanted : platform::PreferredLanguages()) {
        // "de_AT.UTF-8@euro" or "de-AT" names "de_AT", and its language "de".
        wxString locale = wxString::FromUTF8(wanted).BeforeFirst('.').BeforeFirst('@');
        locale.Replace("-", "_");
        const wxString language = locale.BeforeFirst('_');
        if (language == "en" || locale == "C" || locale == "POSIX")
            return "";
        for (const wxString& name : {locale, language})
            if (catalogs.Index(name) != wxNOT_FOUND)
                return name;
    }
    return "";
}

} // namespace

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
    const wxString language = CatalogLanguage(translations->GetAvailableTranslations("pausewell"));
    if (language.empty())
        return;
    translations->SetLanguage(language);
    // The toolkit's texts (a link's menu, its error messages) in the same language, where its
    // catalog is installed: only then, or a window would mix the toolkit's translations of its
    // stock texts ("&Apply", "Close") with the program's English. Added first, it is asked last.
    translations->AddStdCatalog();
    translations->AddCatalog("pausewell");
}
