// The marks of checked, mixed and chosen boxes under the default theme: drawn, and without the
// SVG library, which the theme would otherwise load for them (about 8 MiB of memory).
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>

namespace {

// Looks through the files mapped into this process, where a shared library appears by its path
// however it was loaded, directly or by a plug-in.
bool SvgLibraryLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("librsvg") != std::string::npos)
            return true;
    return false;
}

// Pixels as light as the mark inside the box of pixels as blue as a checked box.
int MarkPixels(GdkPixbuf* picture) {
    int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    // Rows may be padded, so a pixel's address is taken from the stride, not from width times
    // channels.
    int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    auto at = [&](int x, int y) { return pixels + y * stride + x * channels; };
    // An empty box to start with: if no pixel is blue, both loops below run zero times and the
    // count is 0.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = at(x, y);
            // Blue must exceed red by more than 80: red 50 with blue 220 passes, while white and
            // grey, with equal channels, never do.
            if (p[2] > p[0] + 80) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // Inside the rounded corners.
    int light = 0;
    // Light background shows outside the rounded corners and would count as mark; a box spanning
    // 10 to 25 is searched from 13 to 22.
    for (int y = top + 3; y <= bottom - 3; ++y)
        for (int x = left + 3; x <= right - 3; ++x) {
            const guchar* p = at(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                ++light;
        }
    return light;
}

TEST(CheckMarksTest, CheckedMixedAndChosenBoxesShowTheirMarksWithoutTheSvgLibrary) {
    struct Case {
        const char* what;
        GtkWidget* (*make)();
    };
    const Case cases[] = {
        {"checked",
         [] {
             GtkWidget* box = gtk_check_button_new();
             gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), TRUE);
             return box;
         }},
        {"mixed",
         [] {
             GtkWidget* box = gtk_check_button_new();
             gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(box), TRUE);
             return box;
         }},
        {"chosen", [] { return gtk_radio_button_new(nullptr); }},
    };
    for (const Case& c : cases) {
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), c.make());
        gtk_widget_show_all(window);
        // Checking for pending events first keeps the iteration from blocking, and the limit of 50
        // ends the loop even if events keep coming.
        for (int i = 0; i < 50 && gtk_events_pending(); ++i)
            gtk_main_iteration();
        // The picture is a new reference, released below; destroying the window takes the box with
        // it.
        GdkPixbuf* picture = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
        ASSERT_NE(picture, nullptr) << c.what;
        EXPECT_GT(MarkPixels(picture), 10) << c.what << ": no mark in the box";
        g_object_unref(picture);
        gtk_widget_destroy(window);
    }
    // Asked only after all three boxes are drawn, since drawing is what would load the library.
    EXPECT_FALSE(SvgLibraryLoaded());
}

} // namespace
