// The icon pictures as the program loads them by resource name.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <string>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace {

const int kCrossColumn = 16; // the middle of the cross's vertical bar
const int kCrossFirstRow = 7, kCrossLastRow = 25;

wxImage LoadPicture(const std::string& name) {
    wxIcon icon = platform::LoadIconResource(name);
    EXPECT_TRUE(icon.IsOk()) << name;
    return wxBitmap(icon).ConvertToImage();
}

bool IsColour(const wxImage& image, int x, int y, unsigned char r, unsigned char g,
              unsigned char b) {
    return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b &&
           image.GetAlpha(x, y) == 255;
}

// Red rows of the cross, counted from its bottom row; -1 when a cross row is neither red nor
// white or the red rows are not one block at the bottom.
int RedRowsFromTheBottom(const wxImage& image) {
    int red = 0;
    for (int y = kCrossLastRow; y >= kCrossFirstRow; --y) {
        if (IsColour(image, kCrossColumn, y, 255, 0, 0)) {
            if (red != kCrossLastRow - y)
                return -1;
            ++red;
        } else if (!IsColour(image, kCrossColumn, y, 255, 255, 255)) {
            return -1;
        }
    }
    return red;
}

TEST(IconTest, TrayPicturesFillTheCrossFromTheBottom) {
    struct Case {
        const char* name;
        int redRows;
    };
    const Case cases[] = {{"ICON_MAIN", 0},     {"ICON_TRAY_0", 0},    {"ICON_TRAY_10", 2},
                          {"ICON_TRAY_20", 4},  {"ICON_TRAY_30", 5},   {"ICON_TRAY_40", 7},
                          {"ICON_TRAY_50", 9},  {"ICON_TRAY_60", 11},  {"ICON_TRAY_70", 13},
                          {"ICON_TRAY_80", 15}, {"ICON_TRAY_90", 17},  {"ICON_TRAY_100", 19}};
    for (const Case& c : cases) {
        wxImage image = LoadPicture(c.name);
        ASSERT_EQ(image.GetSize(), wxSize(32, 32)) << c.name;
        ASSERT_TRUE(image.HasAlpha()) << c.name;
        EXPECT_EQ(RedRowsFromTheBottom(image), c.redRows) << c.name;
        // The cross ends at its rows 7 and 25; around it the green disc, outside it nothing.
        EXPECT_TRUE(IsColour(image, kCrossColumn, kCrossFirstRow - 1, 36, 135, 59)) << c.name;
        EXPECT_TRUE(IsColour(image, kCrossColumn, kCrossLastRow + 1, 36, 135, 59)) << c.name;
        EXPECT_TRUE(IsColour(image, 4, 16, 36, 135, 59)) << c.name;
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << c.name;
        EXPECT_EQ(image.GetAlpha(31, 31), 0) << c.name;
    }
}

TEST(IconTest, TheFirstTrayPictureIsTheMainIcon) {
    wxImage main = LoadPicture("ICON_MAIN");
    wxImage first = LoadPicture("ICON_TRAY_0");
    ASSERT_EQ(main.GetSize(), first.GetSize());
    ASSERT_TRUE(main.HasAlpha() && first.HasAlpha());
    size_t bytes = 32 * 32;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(main.GetData()), 3 * bytes),
              std::string(reinterpret_cast<char*>(first.GetData()), 3 * bytes));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(main.GetAlpha()), bytes),
              std::string(reinterpret_cast<char*>(first.GetAlpha()), bytes));
}

TEST(IconTest, UnknownNamesGiveNoIcon) {
    for (const char* name : {"", "ICON_TRAY_5", "ICON_TRAY_110", "icon_main", "ICON_MAIN "})
        EXPECT_FALSE(platform::LoadIconResource(name).IsOk()) << '"' << name << '"';
}

} // namespace
