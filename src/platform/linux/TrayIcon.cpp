// The notification area: XEmbed through the toolkit's icon, or a StatusNotifierItem where the
// session bus has a watcher with a host; and the notices at the icon, as desktop notifications.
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

// The item goes on the shared session connection, which the menu library exports its menus on
// as well: the item and its menu must answer under one name.

// The notification service takes a notice at once; a busy one is given a moment more.
constexpr int kNoticeTimeoutMs = 5000;

// What the program's icon shows, kept to show it again where the kind of area changes.
struct TrayIconState {
    wxTaskBarIcon* icon = nullptr;
    wxIcon picture;
    std::string tooltip;
    std::function<wxMenu*()> menu;
    std::unique_ptr<StatusNotifierItem> item;
    // Which item a registration's answer is for: items come and go with the watchers.
    unsigned itemSerial = 0;
    // The last notice, until the service has answered it.
    PendingCall notice;
};
TrayIconState tray;
// The watcher refused the item, or did not answer; it is asked again once it or its host
// changes.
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
        GDBusConnection* bus = SharedSessionBus();
        return bus != nullptr
                   ? std::make_unique<StatusNotifierHostWatch>(bus, OnStatusNotifierHostChange)
                   : nullptr;
    }();
    return watch.get();
}

// Whether the icon is to be a StatusNotifierItem: a host is there, and its watcher has not
// refused the item.
bool StatusNotifierItemUsable() {
    StatusNotifierHostWatch* watch = HostWatch();
    return watch != nullptr && watch->HostPresent() && !itemRefused;
}

// Until the watcher has said whether a host is there, one is taken to be: a window hidden at
// start-up meanwhile comes back, as from any area that goes, if none is.
bool StatusNotifierAreaExpected() {
    StatusNotifierHostWatch* watch = HostWatch();
    return watch != nullptr && (watch->Asking() || (watch->HostPresent() && !itemRefused));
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
    const unsigned serial = ++tray.itemSerial;
    auto registered = [serial](bool taken) {
        if (serial != tray.itemSerial || tray.icon == nullptr)
            return;
        if (taken) {
            ShowTrayIcon();
            return;
        }
        // Not asked again at every tick while it refuses; the XEmbed icon shows on. The item
        // goes once its own answer is over.
        itemRefused = true;
        RunFromMainLoop([serial] {
            if (serial != tray.itemSerial || tray.icon == nullptr)
                return;
            tray.item.reset();
            ShowTrayIcon();
            NotifyNotificationAreaChange();
        });
    };
    return std::make_unique<StatusNotifierItem>(SharedSessionBus(),
                                                MenuCommands(tray.menu ? tray.menu() : nullptr),
                                                activate, command, registered);
}

bool ShowXEmbedIcon() {
    return tray.icon->wxTaskBarIcon::SetIcon(tray.picture, wxString::FromUTF8(tray.tooltip));
}

bool ShowTrayIcon() {
    if (!StatusNotifierItemUsable()) {
        tray.item.reset();
        return ShowXEmbedIcon();
    }
    if (tray.item == nullptr)
        tray.item = MakeStatusNotifierItem();
    const size_t lineEnd = tray.tooltip.find('\n');
    tray.item->SetToolTip(tray.tooltip.substr(0, lineEnd),
                          lineEnd == std::string::npos ? "" : tray.tooltip.substr(lineEnd + 1));
    tray.item->SetPicture(ToArgbPixmap(tray.picture));
    // The XEmbed icon shows until the watcher has taken the item.
    if (!tray.item->Registered())
        return ShowXEmbedIcon();
    if (tray.icon->IsIconInstalled())
        tray.icon->RemoveIcon();
    return true;
}

} // namespace

bool IsNotificationAreaAvailable() {
    // The X server is asked each time whether a notification-area host owns the screen's
    // _NET_SYSTEM_TRAY_S<screen> selection; the icon itself reports success without one.
    return StatusNotifierAreaExpected() || wxTaskBarIcon::IsAvailable();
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
    // The answer to a notice is for the icon's owner, which goes with it.
    tray.notice.Cancel();
    if (tray.icon != &icon)
        return;
    // The item goes first; nothing of the toolkit's is kept until the process ends.
    tray.item.reset();
    const unsigned serial = tray.itemSerial;
    tray = TrayIconState();
    tray.itemSerial = serial;
    if (icon.IsIconInstalled())
        icon.RemoveIcon();
}

void ShowBalloon(wxTaskBarIcon&, const std::string& title, const std::string& text,
                 unsigned timeoutMs, std::function<void(uint32_t error)> onRefused) {
    // A desktop notification: notification areas of today show no balloons at their icons.
    GDBusConnection* bus = SharedSessionBus();
    if (bus == nullptr) {
        RunFromMainLoop([onRefused = std::move(onRefused)] {
            onRefused(static_cast<uint32_t>(G_DBUS_ERROR_SERVICE_UNKNOWN));
        });
        return;
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    constexpr guchar kNormalUrgency = 1;
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kNormalUrgency));
    // A notice after an unanswered one drops the wait for it.
    tray.notice = CallAsync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", "Pausewell", 0u, "dialog-warning", title.c_str(),
                      text.c_str(), nullptr, &hints, static_cast<gint32>(timeoutMs)),
        G_VARIANT_TYPE("(u)"), kNoticeTimeoutMs,
        [onRefused = std::move(onRefused)](Reply reply, const GError* error) {
            if (reply != nullptr)
                return;
            // The code of the bus's error, e.g. G_DBUS_ERROR_SERVICE_UNKNOWN (2) when nothing
            // serves notifications, G_IO_ERROR_TIMED_OUT (24) when it did not answer; 1 when
            // there is no more precise code.
            onRefused(error != nullptr && error->code > 0 ? static_cast<uint32_t>(error->code)
                                                          : 1u);
        },
        // Desktops start their notification service for the first notice.
        G_DBUS_CALL_FLAGS_NONE);
}

} // namespace platform
