// The user's languages outside Windows: the variables of the environment, in gettext's order.
#include "platform/Platform.h"

#include <cstdlib>
#include <sstream>

namespace platform {

std::vector<std::string> PreferredLanguages() {
    std::vector<std::string> languages;
    // An unset variable becomes an empty string, since a std::string must not be built from a null
    // pointer.
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    std::istringstream list(variable("LANGUAGE"));
    for (std::string language; std::getline(list, language, ':');)
        if (!language.empty())
            languages.push_back(language);
    // The first of the three that is set and not empty wins: LANGUAGE=de:en with only
    // LANG=fr_FR.UTF-8 gives de, en, fr_FR.UTF-8, suffix kept.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = variable(name);
        if (!value.empty()) {
            languages.push_back(value);
            break;
        }
    }
    return languages;
}

} // namespace platform
