// Icon resources on Windows: the icon groups of the program file (res/pausewell.rc).
#include "platform/Platform.h"

#include <windows.h>

#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

namespace platform {

wxIcon LoadIconResource(const std::string& name) {
    return wxIcon(wxString(name), wxBITMAP_TYPE_ICO_RESOURCE);
}

wxBitmapBundle LoadIconBundle(const std::string& name) {
    // Asked first: the toolkit reports a missing group as an error to the user.
    HMODULE program = GetModuleHandleW(nullptr);
    if (FindResourceA(program, name.c_str(), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */) == nullptr)
        return {};
    return wxBitmapBundle::FromIconBundle(wxIconBundle(wxString(name), program));
}

} // namespace platform
