// The notification area: XEmbed through the toolkit's icon, or a StatusNotifierItem where the
// session bus has a watcher with a host.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/StatusNotifierItem.h"
#include "platform/Platform.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <wx/bmpbndl.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/taskbar.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

std::function<void()> notificationAreaAction;

void NotifyNotificationAreaChange() {
    if (notificationAreaAction)
        notificationAreaAction();
}

void OnNotificationAreaOwnerChange(GtkClipboard*, GdkEvent*, gpointer) {
    NotifyNotificationAreaChange();
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The shared session connection, which the menu library exports its menus on as well: the item
// and its menu must answer under one name. It must not end the process when the bus goes.
GDBusConnection* SessionBus() {
    static std::unique_ptr<GDBusConnection, ObjectUnref> bus([] {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (connection != nullptr)
            g_dbus_connection_set_exit_on_close(connection, FALSE);
        return connection;
    }());
    return bus.get();
}

// What the program's icon shows, kept to show it again where the kind of area changes.
struct TrayIconState {
    wxTaskBarIcon* icon = nullptr;
    wxIcon picture;
    std::string tooltip;
    std::function<wxMenu*()> menu;
    std::unique_ptr<StatusNotifierItem> item;
};
TrayIconState tray;
// The watcher refused the item; it is asked again once it or its host changes.
bool itemRefused = false;

bool ShowTrayIcon();

void OnStatusNotifierHostChange() {
    // Another watcher knows nothing of the item: it is made and registered anew.
    tray.item.reset();
    itemRefused = false;
    if (tray.icon != nullptr)
        ShowTrayIcon();
    NotifyNotificationAreaChange();
}

StatusNotifierHostWatch* HostWatch() {
    static std::unique_ptr<StatusNotifierHostWatch> watch = [] {
        GDBusConnection* bus = SessionBus();
        return bus != nullptr
                   ? std::make_unique<StatusNotifierHostWatch>(bus, OnStatusNotifierHostChange)
                   : nullptr;
    }();
    return watch.get();
}

// Whether the icon is a StatusNotifierItem: a host is there, and its watcher took the item.
bool StatusNotifierItemUsable() {
    StatusNotifierHostWatch* watch = HostWatch();
    return watch != nullptr && watch->HostPresent() && !itemRefused;
}

ArgbPixmap ToArgbPixmap(const wxIcon& picture) {
    ArgbPixmap pixmap;
    if (!picture.IsOk())
        return pixmap;
    wxImage image = picture.ConvertToImage();
    if (!image.HasAlpha())
        image.InitAlpha();
    pixmap.width = image.GetWidth();
    pixmap.height = image.GetHeight();
    pixmap.pixels.reserve(static_cast<size_t>(pixmap.width) * pixmap.height * 4);
    for (int y = 0; y < pixmap.height; ++y)
        for (int x = 0; x < pixmap.width; ++x) {
            pixmap.pixels.push_back(image.GetAlpha(x, y));
            pixmap.pixels.push_back(image.GetRed(x, y));
            pixmap.pixels.push_back(image.GetGreen(x, y));
            pixmap.pixels.push_back(image.GetBlue(x, y));
        }
    return pixmap;
}

std::vector<MenuCommand> MenuCommands(wxMenu* menu) {
    std::vector<MenuCommand> commands;
    if (menu == nullptr)
        return commands;
    for (const wxMenuItem* entry : menu->GetMenuItems())
        commands.push_back({entry->GetId(), entry->IsSeparator()
                                                ? ""
                                                : entry->GetItemLabel().ToStdString(wxConvUTF8)});
    delete menu;
    return commands;
}

std::unique_ptr<StatusNotifierItem> MakeStatusNotifierItem() {
    // The events are queued: a command may end the program, and with it the item.
    auto activate = [] {
        if (tray.icon != nullptr)
            wxQueueEvent(tray.icon, new wxTaskBarIconEvent(wxEVT_TASKBAR_LEFT_DCLICK, tray.icon));
    };
    auto command = [](int id) {
        if (tray.icon != nullptr)
            wxQueueEvent(tray.icon, new wxCommandEvent(wxEVT_MENU, id));
    };
    return std::make_unique<StatusNotifierItem>(
        SessionBus(), MenuCommands(tray.menu ? tray.menu() : nullptr), activate, command);
}

bool ShowTrayIcon() {
    if (!StatusNotifierItemUsable()) {
        tray.item.reset();
        return tray.icon->wxTaskBarIcon::SetIcon(tray.picture, wxString::FromUTF8(tray.tooltip));
    }
    if (tray.item == nullptr) {
        tray.item = MakeStatusNotifierItem();
        if (!tray.item->Registered()) {
            // Not asked again at every tick while it refuses; the XEmbed icon shows meanwhile.
            itemRefused = true;
            return ShowTrayIcon();
        }
    }
    if (tray.icon->IsIconInstalled())
        tray.icon->RemoveIcon();
    const size_t lineEnd = tray.tooltip.find('\n');
    tray.item->SetToolTip(tray.tooltip.substr(0, lineEnd),
                          lineEnd == std::string::npos ? "" : tray.tooltip.substr(lineEnd + 1));
    tray.item->SetPicture(ToArgbPixmap(tray.picture));
    return true;
}

} // namespace

bool IsNotificationAreaAvailable() {
    // The X server is asked each time whether a notification-area host owns the screen's
    // _NET_SYSTEM_TRAY_S<screen> selection; the icon itself reports success without one.
    return StatusNotifierItemUsable() || wxTaskBarIcon::IsAvailable();
}

void WatchNotificationArea(std::function<void()> onChange) {
    notificationAreaAction = std::move(onChange);
    HostWatch();
    static bool watching = false;
    Display* display = ToolkitDisplay();
    GdkDisplay* gdkDisplay = display != nullptr ? gdk_x11_lookup_xdisplay(display) : nullptr;
    if (watching || gdkDisplay == nullptr)
        return;
    watching = true;
    // The toolkit's selection watch (XFixes) reports every new owner of the host's selection,
    // and its going: the process is woken only then.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    GtkClipboard* owner =
        gtk_clipboard_get_for_display(gdkDisplay, gdk_atom_intern(selection.c_str(), FALSE));
    g_signal_connect(owner, "owner-change", G_CALLBACK(OnNotificationAreaOwnerChange), nullptr);
}

bool SetTrayIcon(wxTaskBarIcon& icon, const wxBitmapBundle& picture, const std::string& tooltip,
                 const std::function<wxMenu*()>& menu) {
    if (tray.icon != &icon)
        tray.item.reset();
    tray.icon = &icon;
    // GTK's tray and the StatusNotifierItem take one picture: the size the program carries.
    tray.picture = picture.GetIcon(wxDefaultSize);
    tray.tooltip = tooltip;
    tray.menu = menu;
    return ShowTrayIcon();
}

void RemoveTrayIcon(wxTaskBarIcon& icon) {
    if (tray.icon != &icon)
        return;
    // The item goes first; nothing of the toolkit's is kept until the process ends.
    tray.item.reset();
    tray = TrayIconState();
    if (icon.IsIconInstalled())
        icon.RemoveIcon();
}

} // namespace platform
