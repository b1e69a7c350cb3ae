// The tray icon as a StatusNotifierItem, against a real watcher and host on X11 (Debian's
// status-notifier-watcher and gtk-sni-tray-standalone). The test calls the item and its menu
// over the bus as the host would.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "platform/Platform.h"
#include "support/StatusNotifierValues.h"
#include "TaskBar.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/dialog.h>
#include <wx/timer.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// The bus name under which this process's item is registered with the watcher; "" if none.
std::string RegisteredItemOfOurs(BusClient& bus) {
    const std::string ours = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
    std::string found;
    for (const std::string& item : RegisteredItems(bus))
        if (item.rfind(ours, 0) == 0)
            found = item;
    return found;
}

// The watcher and the host as a desktop's panel runs them; both end with the object.
struct StatusNotifierHost {
    std::unique_ptr<ChildProcess> watcher;
    std::unique_ptr<ChildProcess> host;
};

StatusNotifierHost StartStatusNotifierHost(BusClient& bus) {
    StatusNotifierHost started;
    started.watcher = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec status-notifier-watcher >/dev/null"});
    if (!WaitFor([&] { return bus.HasOwner(kWatcher); }))
        throw std::runtime_error("status-notifier-watcher did not take its name on the bus");
    started.host = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec gtk-sni-tray-standalone >/dev/null"});
    if (!WaitFor([&] { return HostRegistered(bus); }))
        throw std::runtime_error("gtk-sni-tray-standalone did not register as a host");
    return started;
}

// Red pixels of the item's picture as the host reads it (IconPixmap); -1 without one.
int RedPixelsOfItem(BusClient& bus, const std::string& item) {
    Variant pixmaps = bus.Property(item, "/StatusNotifierItem", kItemInterface, "IconPixmap");
    return RedPixelsOfPixmaps(pixmaps.get());
}

// The item's tooltip as title and text.
std::pair<std::string, std::string> ToolTipOfItem(BusClient& bus, const std::string& item) {
    Variant tip = bus.Property(item, "/StatusNotifierItem", kItemInterface, "ToolTip");
    if (tip == nullptr)
        return {"(none)", bus.lastError};
    return TitleAndTextOfToolTip(tip.get());
}

// The menu's entries, label or type, by their ids, in order.
std::vector<std::pair<int, std::string>> MenuOfItem(BusClient& bus, const std::string& item) {
    Variant menuPath = bus.Property(item, "/StatusNotifierItem", kItemInterface, "Menu");
    if (menuPath == nullptr)
        return {};
    Variant layout =
        bus.Call(item, g_variant_get_string(menuPath.get(), nullptr), kMenuInterface, "GetLayout",
                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (layout == nullptr)
        return {};
    return EntriesOfMenuLayout(layout.get());
}

// Red pixels in the host's window on the screen.
int RedPixelsShownByHost(const ChildProcess& host) {
    Display* display = XDisplay();
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return -1;
    int red = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (static_cast<pid_t>(PropertyItem(children[i], "_NET_WM_PID", XA_CARDINAL)) !=
                host.Pid() ||
            !XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        XImage* image = XGetImage(display, children[i], 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            continue;
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                if (((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 60 &&
                    (pixel & 0xFF) < 60)
                    ++red;
            }
        XDestroyImage(image);
    }
    XFree(children);
    return red;
}

class StatusNotifierTest : public DesktopFrameFixture {
protected:
    // A connection of the test's own to the session bus, the way a host has one. The program
    // answers on the GUI thread, whose events run while the test waits for a reply.
    BusClient bus{SessionBusAddress(), WaitFor};
};

// Where an XEmbed area and a StatusNotifierItem host are both there, the item is the icon.
TEST_F(StatusNotifierTest, ItemShowsThePictureTooltipAndMenuAndAnswersTheHost) {
    auto xembedArea = StartTrayHost();
    StatusNotifierHost host = StartStatusNotifierHost(bus);
    TaviFrm& f = ConstructFrame();
    std::string item;
    ASSERT_TRUE(WaitFor([&] { return !(item = RegisteredItemOfOurs(bus)).empty(); }));
    EXPECT_EQ(TrayIconPlug(), nullptr) << "the toolkit's icon shows as well";
    EXPECT_EQ(ToolTipOfItem(bus, item), std::make_pair(std::string("Pausewell"), std::string()));

    f.workTimeLeft = 5399;
    f.SetTrayIconPercent(0);
    EXPECT_EQ(ToolTipOfItem(bus, item),
              std::make_pair(std::string("Pausewell"), std::string("89 minute(s) remaining")));
    f.workTimeLeft = -1;
    f.SetTrayIconPercent(0);
    EXPECT_EQ(ToolTipOfItem(bus, item).second, "0 minute(s) remaining");

    // Each step shows more red than the one before; between and beyond the steps, the step's.
    std::map<int, int> redOfStep;
    for (int step = 0; step <= 100; step += 10) {
        f.SetTrayIconPercent(step);
        redOfStep[step] = RedPixelsOfItem(bus, item);
        if (step > 0) {
            EXPECT_GT(redOfStep[step], redOfStep[step - 10]) << step;
        }
    }
    EXPECT_EQ(redOfStep[0], 0);
    const std::pair<int, int> shownStep[] = {{9, 0},     {10, 10},   {19, 10}, {99, 90},
                                             {100, 100}, {130, 100}, {-20, 0}};
    for (auto [percent, step] : shownStep) {
        f.SetTrayIconPercent(percent);
        EXPECT_EQ(RedPixelsOfItem(bus, item), redOfStep[step]) << percent << " %";
    }
    f.SetTrayIconPercent(100);
    EXPECT_TRUE(WaitFor([&] { return RedPixelsShownByHost(*host.host) > 0; }))
        << "the host does not show the picture";

    // A click (Activate) and the menu's "Settings" show the window.
    ASSERT_FALSE(f.IsShown());
    ASSERT_NE(bus.Call(item, "/StatusNotifierItem", kItemInterface, "Activate",
                       g_variant_new("(ii)", 0, 0)),
              nullptr)
        << bus.lastError;
    EXPECT_TRUE(WaitFor([&] { return f.IsShown(); }));

    const auto menu = MenuOfItem(bus, item);
    ASSERT_EQ(menu.size(), 3u) << bus.lastError;
    EXPECT_EQ(menu[0].second, "_Settings");
    EXPECT_EQ(menu[1].second, "separator");
    EXPECT_EQ(menu[2].second, "_Quit");
    const auto clickMenu = [&](int id) {
        return bus.Call(item, "/MenuBar", kMenuInterface, "Event",
                        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    };
    f.Show(false);
    ASSERT_NE(clickMenu(menu[0].first), nullptr) << bus.lastError;
    EXPECT_TRUE(WaitFor([&] { return f.IsShown(); }));

    ASSERT_NE(clickMenu(menu[2].first), nullptr) << bus.lastError;
    EXPECT_TRUE(WaitFor([&] { return frame == nullptr; })) << "Quit left the program running";
    EXPECT_TRUE(WaitFor([&] { return RegisteredItemOfOurs(bus).empty(); }))
        << "the item stays after the program";
}

// The rules for a window without a notification area count the item's host as one: the window
// hides in it, comes back minimized when it goes, and a host that comes back gets the item.
TEST_F(StatusNotifierTest, CloseHidesInTheHostAndAHostThatComesBackGetsTheItemAgain) {
    auto windowManager = StartWindowManager();
    auto host = std::make_unique<StatusNotifierHost>(StartStatusNotifierHost(bus));
    TaviFrm& f = ConstructFrame();
    ASSERT_TRUE(platform::IsNotificationAreaAvailable());
    ASSERT_TRUE(WaitFor([&] { return !RegisteredItemOfOurs(bus).empty(); }));
    f.Show(true);
    f.Close();
    EXPECT_FALSE(f.IsShown());
    EXPECT_FALSE(f.IsIconized());

    host.reset();
    EXPECT_TRUE(WaitFor([&] { return f.IsShown() && f.IsIconized(); }));
    EXPECT_FALSE(platform::IsNotificationAreaAvailable());

    host = std::make_unique<StatusNotifierHost>(StartStatusNotifierHost(bus));
    std::string item;
    EXPECT_TRUE(WaitFor([&] { return !(item = RegisteredItemOfOurs(bus)).empty(); }));
    EXPECT_TRUE(platform::IsNotificationAreaAvailable());
    EXPECT_EQ(ToolTipOfItem(bus, item).first, "Pausewell");
}

// A watcher that says a host is there but refuses the item: the XEmbed icon stands in, with no
// message about an icon that could not be set.
TEST_F(StatusNotifierTest, AWatcherThatRefusesTheItemLeavesTheXEmbedIcon) {
    auto xembedArea = StartTrayHost();
    ChildProcess watcher({"/usr/bin/python3", TestFile("refusing-watcher.py")});
    ASSERT_EQ(watcher.ReadLine(), "ready");
    ASSERT_TRUE(HostRegistered(bus));
    bool boxShown = false;
    wxTimer closeBoxes;
    closeBoxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window);
                dialog != nullptr && dialog->IsModal()) {
                boxShown = true;
                dialog->EndModal(wxID_OK);
            }
    });
    closeBoxes.Start(100);
    TaviFrm& f = ConstructFrame();
    EXPECT_FALSE(boxShown);
    EXPECT_TRUE(WaitFor([] {
        GtkWidget* plug = TrayIconPlug();
        return plug != nullptr && gtk_plug_get_embedded(GTK_PLUG(plug));
    }));
    f.SetTrayIconPercent(50);
    EXPECT_TRUE(platform::IsNotificationAreaAvailable());
}

} // namespace
