// The program's message boxes on a real desktop: a box has no parent, so the settings window
// waiting in the tray or minimized stays where it is.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

bool OnScreen(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(XDisplay(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

// The open message box of the toolkit; null when there is none.
GtkWidget* OpenMessageBox() {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return found;
}

// What was seen of the settings window while the box was open.
struct SeenUnderTheBox {
    bool boxOpened = false;
    bool frameOnScreen = false;
    Window boxTransientFor = None;
};

// Opens a box as the program does and, once it is on the screen, looks and answers it.
SeenUnderTheBox OpenBoxOver(Window frame) {
    SeenUnderTheBox seen;
    wxTimer look;
    int rounds = 0;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* box = OpenMessageBox();
        if (box == nullptr || !WindowManagerAnswers()) {
            if (++rounds < 500)
                return;
        } else {
            seen.boxOpened = true;
            XSync(XDisplay(), False);
            seen.frameOnScreen = OnScreen(frame);
            XGetTransientForHint(XDisplay(), gdk_x11_window_get_xid(gtk_widget_get_window(box)),
                                 &seen.boxTransientFor);
        }
        look.Stop();
        if (box != nullptr)
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    });
    look.Start(20);
    platform::ShowMessageBox("Error 2", "error");
    return seen;
}

class MessageBoxTest : public DesktopFrameFixture {
protected:
    std::unique_ptr<ChildProcess> windowManager = StartWindowManager();
};

// Hidden in the tray before it reached the screen, as "Minimize on run" does at start-up (the
// toolkit then still counts the window as shown), and minimized where no tray runs.
TEST_F(MessageBoxTest, TheSettingsWindowStaysInTheTrayOrMinimizedUnderABox) {
    for (bool withTray : {true, false}) {
        std::unique_ptr<ChildProcess> trayHost = withTray ? StartTrayHost() : nullptr;
        ConstructFrame().Show(true);
        frame->Close();
        const Window window = XidOf(*frame);
        ASSERT_TRUE(WindowManagerAnswers());
        XSync(XDisplay(), False);
        wxTheApp->Yield(true);
        ASSERT_TRUE(WaitFor([&] { return !OnScreen(window); })) << withTray;

        SeenUnderTheBox seen = OpenBoxOver(window);
        ASSERT_TRUE(seen.boxOpened) << withTray;
        EXPECT_FALSE(seen.frameOnScreen) << withTray;
        EXPECT_EQ(seen.boxTransientFor, None) << withTray;
        ASSERT_TRUE(WindowManagerAnswers());
        XSync(XDisplay(), False);
        wxTheApp->Yield(true);
        EXPECT_FALSE(OnScreen(window)) << withTray << ": after the box";

        DestroyFrame();
    }
}

} // namespace
