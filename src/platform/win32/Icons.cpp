// Icon resources on Windows: the icon groups of the program file (res/pausewell.rc).
#include "platform/Platform.h"

#include <wx/icon.h>

namespace platform {

wxIcon LoadIconResource(const std::string& name) {
    return wxIcon(wxString(name), wxBITMAP_TYPE_ICO_RESOURCE);
}

} // namespace platform
