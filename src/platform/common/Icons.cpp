// Icon resources for the backends without a resource compiler. Until the pictures are embedded
// as image files they are drawn here.
#include "platform/Platform.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/bitmap.h>

namespace platform {

wxIcon LoadIconResource(const std::string& name) {
    int redRows = 0;
    if (name == "ICON_MAIN" || name == "ICON_TRAY_0")
        redRows = 0;
    else if (name == "ICON_TRAY_100")
        redRows = 19;
    else if (name.rfind("ICON_TRAY_", 0) == 0) {
        static const int rowsPerStep[] = {2, 4, 5, 7, 9, 11, 13, 15, 17};
        int step = std::atoi(name.c_str() + 10) / 10;
        if (step < 1 || step > 9 || name != "ICON_TRAY_" + std::to_string(step * 10))
            return wxIcon();
        redRows = rowsPerStep[step - 1];
    } else
        return wxIcon();

    wxImage image(32, 32);
    image.InitAlpha();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
            bool inDisc = dx * dx + dy * dy <= 15.5 * 15.5;
            bool inCross = (y >= 7 && y <= 25 && x >= 13 && x <= 18) ||
                           (y >= 13 && y <= 18 && x >= 7 && x <= 25);
            image.SetAlpha(x, y, inDisc ? 255 : 0);
            if (inCross && y > 25 - redRows)
                image.SetRGB(x, y, 255, 0, 0);
            else if (inCross)
                image.SetRGB(x, y, 255, 255, 255);
            else
                image.SetRGB(x, y, 36, 135, 59);
        }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

} // namespace platform
