#include "TextScale.h"

#include <algorithm>
#include <cmath>
#include <wx/settings.h>
#include <wx/window.h>

namespace {
// The system font the windows were drawn for: 8 points, 13 pixels high at 96 DPI.
constexpr double kDesignPoints = 8.0;
constexpr double kDesignCharHeight = 13.0;
} // namespace

wxFont FontFollowingDesktop(double points, wxFontWeight weight, bool underlined,
                            const wxString& face) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetFractionalPointSize(points * font.GetFractionalPointSize() / kDesignPoints);
    font.SetWeight(weight);
    font.SetStyle(wxFONTSTYLE_NORMAL);
    font.SetUnderlined(underlined);
    // A face this system lacks would leave the font unusable: the desktop's own stays then.
    if (wxFont named = font; !face.empty() && named.SetFaceName(face))
        font = named;
    return font;
}

wxSize SizeFollowingText(const wxWindow& window, wxSize pixels) {
    const double scale = window.GetCharHeight() / kDesignCharHeight;
    const wxSize atDisplayScale = window.FromDIP(pixels);
    return wxSize(std::max(atDisplayScale.x, static_cast<int>(std::lround(pixels.x * scale))),
                  std::max(atDisplayScale.y, static_cast<int>(std::lround(pixels.y * scale))));
}
