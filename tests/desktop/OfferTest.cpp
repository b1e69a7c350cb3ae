// The five-more-minutes offer on a desktop: under a window manager it appears without taking the
// focus from the window the user is typing in, above the others, in the bottom-right corner; its
// text breaks into lines between words.
#include "DesktopSupport.h"
#include "MoreMinutesDlg.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// The window manager's frame round a top-level window, on the screen.
wxRect FrameRect(Window window) {
    Display* display = XDisplay();
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    return wxRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                  attributes.height + 2 * attributes.border_width);
}

TEST(OfferTest, AppearsInTheCornerAboveOthersWithoutTakingTheFocus) {
    auto windowManager = StartWindowManager();
    auto* editor = new wxFrame(nullptr, wxID_ANY, "the user's editor");
    editor->Show();
    // A window manager that is still starting up may take a new window in without making it
    // active; the user's editor has the focus, as a click on it would give it.
    ASSERT_TRUE(WaitFor([&] { return Managed(XidOf(*editor)); }));
    RequestActivation(XidOf(*editor));
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == XidOf(*editor) && editor->IsActive(); }));

    auto* offer = new MoreMinutesDlg(nullptr, 1, "5 more minutes", wxDefaultPosition,
                                     wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                         wxDIALOG_NO_PARENT);
    offer->ShowWarning();
    ASSERT_TRUE(WaitFor([&] { return Managed(XidOf(*offer)); }));
    XSync(XDisplay(), False);
    WaitFor([] { return true; }); // the events of the mapping, delivered

    EXPECT_EQ(ActiveWindow(), XidOf(*editor));
    EXPECT_TRUE(editor->IsActive());
    EXPECT_FALSE(offer->IsActive());
    EXPECT_TRUE(HasState(XidOf(*offer), "_NET_WM_STATE_ABOVE"));
    // Its frame's right and bottom edges 50 pixels from the screen's, once the window manager
    // has put the frame round it.
    const wxPoint corner = wxDisplay().GetGeometry().GetBottomRight() - wxPoint(49, 49);
    auto frameCorner = [&] { return FrameRect(XidOf(*offer)).GetBottomRight() + wxPoint(1, 1); };
    EXPECT_TRUE(WaitFor([&] { return frameCorner() == corner; }))
        << "frame corner at " << frameCorner().x << "," << frameCorner().y;

    offer->Destroy();
    editor->Destroy();
    wxTheApp->ProcessIdle();
}

// The offer's text as the screen shows it: one string per displayed line.
std::vector<std::string> DisplayedLines(wxTextCtrl& text) {
    GtkTextView* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(text.GetHandle())));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    std::vector<std::string> lines;
    GtkTextIter start, end;
    gtk_text_buffer_get_start_iter(buffer, &start);
    end = start;
    for (bool more = true; more;) {
        more = gtk_text_view_forward_display_line(view, &end);
        if (!more)
            gtk_text_buffer_get_end_iter(buffer, &end);
        gchar* line = gtk_text_iter_get_text(&start, &end);
        lines.emplace_back(line);
        g_free(line);
        start = end;
    }
    return lines;
}

TEST(OfferTest, TextWrapsBetweenWords) {
    auto* offer = new MoreMinutesDlg(nullptr, 1, "5 more minutes", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                         wxDIALOG_NO_PARENT);
    offer->ShowWarning();
    // Laid out once the text view has its width.
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitFor([&] {
        lines = DisplayedLines(*offer->memoText);
        return lines.size() > 1;
    })) << "the text never took more than one line";
    std::string joined;
    for (size_t index = 0; index < lines.size(); ++index) {
        joined += lines[index];
        if (index + 1 < lines.size()) {
            EXPECT_EQ(lines[index].back(), ' ') << "a word split between \"" << lines[index]
                                                << "\" and \"" << lines[index + 1] << "\"";
        }
    }
    EXPECT_EQ(joined, offer->memoText->GetValue().ToStdString());
    offer->Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace
