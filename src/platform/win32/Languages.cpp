// The user's languages on Windows: the display languages, as the toolkit asks the system for them.
#include "platform/Platform.h"

#include <wx/uilocale.h>

namespace platform {

std::vector<std::string> PreferredLanguages() {
    std::vector<std::string> languages;
    for (const wxString& language : wxUILocale::GetPreferredUILanguages())
        languages.push_back(language.utf8_string());
    return languages;
}

} // namespace platform
