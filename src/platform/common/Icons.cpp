// Icon resources for the backends without a resource compiler: the pictures of res/ are built
// into the program as PNG data (see cmake/EmbedIcons.cmake).
#include "platform/Platform.h"
#include "platform/common/EmbeddedIcons.h"

#include <algorithm>
#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace platform {

wxIcon LoadIconResource(const std::string& name) {
    const EmbeddedIcon* end = kEmbeddedIcons + kEmbeddedIconCount;
    const EmbeddedIcon* found = std::find_if(kEmbeddedIcons, end, [&](const EmbeddedIcon& icon) {
        return name == icon.name;
    });
    wxIcon icon;
    if (found == end)
        return icon;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    icon.CopyFromBitmap(wxBitmap::NewFromPNGData(found->png, found->size));
    return icon;
}

wxBitmapBundle LoadIconBundle(const std::string& name) {
    wxIcon icon = LoadIconResource(name);
    return icon.IsOk() ? wxBitmapBundle(icon) : wxBitmapBundle();
}

} // namespace platform
