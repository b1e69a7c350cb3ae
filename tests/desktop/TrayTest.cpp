// The tray icon in a real notification area (Debian's trayer, an XEmbed host) and the main
// window's close request with and without one.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "platform/Platform.h"
#include "TaskBar.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/time.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

namespace {

std::string TrayIconTooltip() {
    GtkWidget* plug = TrayIconPlug();
    if (plug == nullptr)
        return "(no icon)";
    gchar* text = gtk_widget_get_tooltip_text(plug);
    std::string tooltip = text != nullptr ? text : "";
    g_free(text);
    return tooltip;
}

// The top-level X window that holds the given one (itself when it is top-level).
Window TopLevelOf(Window window) {
    Display* display = XDisplay();
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

// The process that owns a top-level window, as the window says (_NET_WM_PID); 0 if unknown.
pid_t OwnerOf(Window window) {
    return static_cast<pid_t>(PropertyItem(window, "_NET_WM_PID", XA_CARDINAL));
}

// Whether the icon's window has been taken into a window of the notification-area host.
bool IconDockedIn(const ChildProcess& trayHost) {
    GtkWidget* plug = TrayIconPlug();
    if (plug == nullptr || !gtk_plug_get_embedded(GTK_PLUG(plug)))
        return false;
    Window icon = gdk_x11_window_get_xid(gtk_widget_get_window(plug));
    return OwnerOf(TopLevelOf(icon)) == trayHost.Pid();
}

// Red pixels of the icon as the notification area shows it (the host scales the picture, so
// only their number is compared).
int RedPixelsOfDockedIcon() {
    GtkWidget* plug = TrayIconPlug();
    if (plug == nullptr)
        return -1;
    // Read from the screen, where the host has placed it.
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(plug), &left, &top);
    int width = gtk_widget_get_allocated_width(plug);
    int height = gtk_widget_get_allocated_height(plug);
    // While the host still places the icon its rectangle may reach off the screen, which the
    // server refuses: that reading is skipped, and the caller waits for the next one.
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    XImage* image = XGetImage(XDisplay(), DefaultRootWindow(XDisplay()), left, top, width, height,
                              AllPlanes, ZPixmap);
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || image == nullptr) {
        if (image != nullptr)
            XDestroyImage(image);
        return -1;
    }
    int red = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y); // 24-bit true colour: 0xRRGGBB
            if (((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 60 && (pixel & 0xFF) < 60)
                ++red;
        }
    XDestroyImage(image);
    return red;
}

bool OnScreen(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(XDisplay(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

// The innermost window under the pointer.
Window WindowUnderPointer() {
    Display* display = XDisplay();
    Window window = DefaultRootWindow(display);
    for (;;) {
        Window root = 0, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) ||
            child == None)
            return window;
        window = child;
    }
}

class TrayTest : public DesktopFrameFixture {
protected:
    std::unique_ptr<ChildProcess> trayHost;
};

TEST_F(TrayTest, IconDocksWithTheProgramsTooltipAndLeavesWithTheFrame) {
    // Once the bus has said that no StatusNotifierWatcher is there.
    EXPECT_TRUE(WaitFor([] { return !platform::IsNotificationAreaAvailable(); }));
    trayHost = StartTrayHost();
    TaviFrm& f = ConstructFrame();
    ASSERT_TRUE(WaitFor([&] { return IconDockedIn(*trayHost); }));
    EXPECT_EQ(TrayIconTooltip(), "Pausewell");

    f.workTimeLeft = 5399;
    f.SetTrayIconPercent(0);
    EXPECT_EQ(TrayIconTooltip(), "Pausewell\n89 minute(s) remaining");
    f.workTimeLeft = -1;
    f.SetTrayIconPercent(130);
    EXPECT_EQ(TrayIconTooltip(), "Pausewell\n0 minute(s) remaining");
    EXPECT_TRUE(IconDockedIn(*trayHost)) << "a new picture keeps the icon in place";

    DestroyFrame();
    EXPECT_TRUE(WaitFor([] { return TrayIconPlug() == nullptr; }));
}

TEST_F(TrayTest, PictureFillsInTenPerCentSteps) {
    trayHost = StartTrayHost();
    TaviFrm& f = ConstructFrame();
    ASSERT_TRUE(WaitFor([&] { return IconDockedIn(*trayHost); }));
    ASSERT_TRUE(WaitFor([] { return RedPixelsOfDockedIcon() == 0; }));

    // Each step shows more red than the one before.
    std::map<int, int> redOfStep{{0, 0}};
    for (int step = 10; step <= 100; step += 10) {
        int before = redOfStep[step - 10];
        f.SetTrayIconPercent(step);
        ASSERT_TRUE(WaitFor([&] { return RedPixelsOfDockedIcon() > before; })) << step;
        redOfStep[step] = RedPixelsOfDockedIcon();
    }

    // Between and beyond the steps.
    const std::pair<int, int> shownStep[] = {{9, 0},   {10, 10},   {19, 10}, {99, 90},
                                             {100, 100}, {130, 100}, {-20, 0}};
    for (auto [percent, step] : shownStep) {
        // First a picture that differs, so that the change to the expected one can be seen.
        int other = step == 50 ? 60 : 50;
        f.SetTrayIconPercent(other);
        ASSERT_TRUE(WaitFor([&] { return RedPixelsOfDockedIcon() == redOfStep[other]; }));
        f.SetTrayIconPercent(percent);
        EXPECT_TRUE(WaitFor([&] { return RedPixelsOfDockedIcon() == redOfStep[step]; }))
            << percent << " % shows " << RedPixelsOfDockedIcon() << " red pixels, the " << step
            << " % picture " << redOfStep[step];
    }
}

// The toolkit on GTK passes a single click on the icon on as a double click where the press
// goes unhandled.
TEST_F(TrayTest, OneClickOnTheDockedIconDoesNothingAndADoubleClickShowsTheMainWindow) {
    trayHost = StartTrayHost();
    TaviFrm& f = ConstructFrame();
    ASSERT_TRUE(WaitFor([&] { return IconDockedIn(*trayHost); }));
    ASSERT_FALSE(f.IsShown());
    int presses = 0;
    f.taskBarIcon->Bind(wxEVT_TASKBAR_LEFT_DOWN, [&](wxTaskBarIconEvent& event) {
        ++presses;
        event.Skip();
    });

    // The host may still move and size the icon after taking it in: the pointer is put on its
    // middle until it rests over it.
    Display* display = XDisplay();
    ASSERT_TRUE(WaitFor([&] {
        GtkWidget* plug = TrayIconPlug();
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(plug), &x, &y);
        XTestFakeMotionEvent(display, -1, x + gtk_widget_get_allocated_width(plug) / 2,
                             y + gtk_widget_get_allocated_height(plug) / 2, CurrentTime);
        XSync(display, False);
        return WindowUnderPointer() == gdk_x11_window_get_xid(gtk_widget_get_window(plug));
    }));
    const auto click = [&](int count) {
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        }
        XFlush(display);
    };

    click(1);
    ASSERT_TRUE(WaitFor([&] { return presses == 1; }));
    const wxLongLong clickedAt = wxGetLocalTimeMillis();
    const int doubleClickMs = std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 500);
    ASSERT_TRUE(WaitFor([&] { return wxGetLocalTimeMillis() - clickedAt > doubleClickMs; }));
    EXPECT_FALSE(f.IsShown());

    click(2);
    EXPECT_TRUE(WaitFor([&] { return f.IsShown(); }));
}

// "Minimize on run" hides the window at start-up before the window manager has put it on the
// screen; the tray's commands still bring it there afterwards.
TEST_F(TrayTest, AWindowHiddenBeforeItReachedTheScreenComesBackFromTheTray) {
    auto windowManager = StartWindowManager();
    trayHost = StartTrayHost();
    TaviFrm& f = ConstructFrame();
    f.Show(true);
    f.Close();
    const Window window = XidOf(f);
    // The window manager has handled the showing and the hiding (on a busy machine the window
    // may be hidden before it even takes it in), and the toolkit takes in what it answered, as
    // it would long before a user reaches the tray.
    ASSERT_TRUE(WindowManagerAnswers());
    XSync(XDisplay(), False);
    wxTheApp->Yield(true);
    EXPECT_FALSE(OnScreen(window));

    wxCommandEvent settings;
    f.taskBarIcon->OnMenuRestore(settings);
    EXPECT_TRUE(WaitFor([&] { return OnScreen(window); }));
}

TEST_F(TrayTest, CloseMinimizesWithoutANotificationAreaAndHidesOnceThereIsOne) {
    auto windowManager = StartWindowManager();
    TaviFrm& f = ConstructFrame();
    f.Show(true);
    f.Close();
    EXPECT_TRUE(WaitFor([&] { return f.IsIconized(); }));
    EXPECT_TRUE(f.IsShown()) << "still reachable from the task bar";

    // The user brings it back from the task bar; a notification area that appears later leaves
    // it there, and is used at the next close.
    RequestActivation(XidOf(f));
    ASSERT_TRUE(WaitFor([&] { return !f.IsIconized() && f.IsActive(); }));
    trayHost = StartTrayHost();
    ASSERT_TRUE(WaitFor([] {
        GtkWidget* plug = TrayIconPlug();
        return plug != nullptr && gtk_plug_get_embedded(GTK_PLUG(plug));
    }));
    ASSERT_TRUE(WindowManagerAnswers());
    EXPECT_EQ(WmState(XidOf(f)), NormalState);
    EXPECT_TRUE(f.IsShown());
    f.Close();
    EXPECT_FALSE(f.IsShown());
    EXPECT_FALSE(f.IsIconized());
}

// A notification area that goes for good (a panel that ended) leaves the window hidden in it
// where the window manager's list of windows reaches it; one that comes later takes it back.
TEST_F(TrayTest, AWindowHiddenInANotificationAreaThatGoesComesBackMinimized) {
    trayHost = StartTrayHost();
    TaviFrm& f = ConstructFrame();
    ASSERT_TRUE(WaitFor([&] { return IconDockedIn(*trayHost); }));
    ASSERT_FALSE(f.IsShown());
    auto windowManager = StartWindowManager();

    trayHost.reset();
    EXPECT_TRUE(WaitFor([&] { return f.IsShown() && f.IsIconized(); }));
    ASSERT_TRUE(WaitFor([&] { return WmState(XidOf(f)) == IconicState; }));

    trayHost = StartTrayHost();
    EXPECT_TRUE(WaitFor([&] { return WmState(XidOf(f)) == WithdrawnState; }));
    EXPECT_FALSE(f.IsShown());
}

} // namespace
