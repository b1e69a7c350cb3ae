// Fonts named in points against the 8-point system font follow the desktop's own font.
#include "TextScale.h"

#include <gtest/gtest.h>
#include <wx/settings.h>

namespace {

TEST(TextScaleTest, FontsGrowWithTheDesktopsFontAndKeepTheirLook) {
    const double desktop =
        wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
    struct Case {
        double points;
        wxFontWeight weight;
        bool underlined;
        const char* face; // one no system has: the desktop's face stays
    };
    for (const Case& c : {Case{8, wxFONTWEIGHT_NORMAL, true, ""},
                          Case{20, wxFONTWEIGHT_BOLD, false, "@Arial Unicode MS"},
                          Case{7, wxFONTWEIGHT_NORMAL, false, "No Such Face At All"}}) {
        SCOPED_TRACE(c.points);
        const wxFont font = FontFollowingDesktop(c.points, c.weight, c.underlined, c.face);
        ASSERT_TRUE(font.IsOk());
        EXPECT_NEAR(font.GetFractionalPointSize(), c.points * desktop / 8, 0.1);
        EXPECT_EQ(font.GetWeight(), c.weight);
        EXPECT_EQ(font.GetUnderlined(), c.underlined);
    }
}

} // namespace
