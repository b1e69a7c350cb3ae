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

// Every picture of the program, with the red rows of its cross.
struct Picture {
    const char* name;
    int redRows;
};
const Picture kPictures[] = {{"ICON_MAIN", 0},     {"ICON_TRAY_0", 0},   {"ICON_TRAY_10", 2},
                             {"ICON_TRAY_20", 4},  {"ICON_TRAY_30", 5},  {"ICON_TRAY_40", 7},
                             {"ICON_TRAY_50", 9},  {"ICON_TRAY_60", 11}, {"ICON_TRAY_70", 13},
                             {"ICON_TRAY_80", 15}, {"ICON_TRAY_90", 17}, {"ICON_TRAY_100", 19}};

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

// Every pixel as RRGGBBAA in hexadecimal, rows separated by line breaks; fully transparent
// pixels as 00000000 whatever their colour.
std::string PixelText(const wxImage& image) {
    std::string text;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            int alpha = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
            text += alpha == 0 ? wxString("00000000")
                               : wxString::Format("%02X%02X%02X%02X", image.GetRed(x, y),
                                                  image.GetGreen(x, y), image.GetBlue(x, y), alpha);
        }
        text += "\n";
    }
    return text;
}

TEST(IconTest, TrayPicturesFillTheCrossFromTheBottom) {
    for (const Picture& picture : kPictures) {
        wxImage image = LoadPicture(picture.name);
        ASSERT_EQ(image.GetSize(), wxSize(32, 32)) << picture.name;
        ASSERT_TRUE(image.HasAlpha()) << picture.name;
        EXPECT_EQ(RedRowsFromTheBottom(image), picture.redRows) << picture.name;
        // The cross ends at its rows 7 and 25; around it the green disc, outside it nothing.
        EXPECT_TRUE(IsColour(image, kCrossColumn, kCrossFirstRow - 1, 36, 135, 59)) << picture.name;
        EXPECT_TRUE(IsColour(image, kCrossColumn, kCrossLastRow + 1, 36, 135, 59)) << picture.name;
        EXPECT_TRUE(IsColour(image, 4, 16, 36, 135, 59)) << picture.name;
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << picture.name;
        EXPECT_EQ(image.GetAlpha(31, 31), 0) << picture.name;
    }
}

TEST(IconTest, TheFirstTrayPictureIsTheMainIcon) {
    EXPECT_EQ(PixelText(LoadPicture("ICON_TRAY_0")), PixelText(LoadPicture("ICON_MAIN")));
}

TEST(IconTest, WindowsIconFilesHoldTheSamePictures) {
#ifdef __WXMSW__
    GTEST_SKIP() << "on Windows the pictures are those icon files themselves";
#endif
    if (wxImage::FindHandler(wxBITMAP_TYPE_ICO) == nullptr)
        wxImage::AddHandler(new wxICOHandler);
    for (const Picture& picture : kPictures) {
        const char* name = picture.name;
        wxImage built = LoadPicture(name);
        wxImage file(wxString(PAUSEWELL_RES_DIR) + "/" + name + ".ico", wxBITMAP_TYPE_ICO);
        ASSERT_TRUE(file.IsOk() && file.HasAlpha()) << name;
        EXPECT_EQ(PixelText(file), PixelText(built)) << name;
    }
}

TEST(IconTest, UnknownNamesGiveNoIcon) {
    for (const char* name : {"", "ICON_TRAY_5", "ICON_TRAY_110", "ICON_MAIN "})
        EXPECT_FALSE(platform::LoadIconResource(name).IsOk()) << '"' << name << '"';
#ifndef __WXMSW__
    // Windows finds resources by name whatever the case.
    EXPECT_FALSE(platform::LoadIconResource("icon_main").IsOk());
#endif
}

} // namespace
