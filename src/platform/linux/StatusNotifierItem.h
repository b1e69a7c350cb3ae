// The tray icon as a StatusNotifierItem: the kind of icon that the panels of KDE Plasma, sway,
// Hyprland and other desktops show, over the session bus instead of XEmbed.
#pragma once

#include "platform/linux/Bus.h"

#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <vector>

typedef struct _DbusmenuServer DbusmenuServer;

namespace platform {

// A picture as the item sends it: ARGB32 pixels in network byte order, row by row.
struct ArgbPixmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const ArgbPixmap& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// A command of the item's menu; an empty label makes a separator. "&" marks the mnemonic.
struct MenuCommand {
    int id = 0;
    std::string label;
};

// The item and its menu (com.canonical.dbusmenu), exported on the bus under a name of its own
// and registered with the StatusNotifierWatcher. The host's Activate calls activate, a menu
// command calls command with its id; both run on the GUI thread. The name and the registration
// are asked for without waiting: registered runs on the GUI thread, from the main loop, with the
// watcher's answer (false for a refusal or no answer in time).
class StatusNotifierItem {
public:
    StatusNotifierItem(GDBusConnection* bus, const std::vector<MenuCommand>& commands,
                       std::function<void()> activate, std::function<void(int)> command,
                       std::function<void(bool registered)> registered);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Whether the watcher has taken the item.
    bool Registered() const { return registered; }

    void SetPicture(const ArgbPixmap& picture);
    void SetToolTip(const std::string& title, const std::string& description);

private:
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self);
    void EmitSignal(const char* name);
    void Register();

    GDBusConnection* bus;
    std::string busName;
    unsigned objectId = 0;
    bool nameRequested = false;
    bool registered = false;
    std::function<void(bool)> onRegistration;
    PendingCall call;
    std::unique_ptr<DbusmenuServer, void (*)(gpointer)> menu;
    std::function<void()> activate;
    std::function<void(int)> command;
    ArgbPixmap picture;
    std::string toolTipTitle;
    std::string toolTipDescription;
};

// Watches the StatusNotifierWatcher on the bus and whether a host has registered with it, asking
// without waiting. onChange runs on the GUI thread when the first answer comes, when the answer
// changes, and when another watcher takes the name (the items must register with it again).
class StatusNotifierHostWatch {
public:
    StatusNotifierHostWatch(GDBusConnection* bus, std::function<void()> onChange);
    ~StatusNotifierHostWatch();
    StatusNotifierHostWatch(const StatusNotifierHostWatch&) = delete;
    StatusNotifierHostWatch& operator=(const StatusNotifierHostWatch&) = delete;

    bool HostPresent() const { return hostPresent; }
    // Whether the first answer is still to come.
    bool Asking() const { return !answered; }

private:
    // Asks the watcher again; tells onChange if the answer or the watcher changed.
    void Refresh(const std::string& watcherOwner);
    void Take(bool present, const std::string& watcherOwner);
    static void OnAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
    static void OnVanished(GDBusConnection*, const gchar*, gpointer self);
    static void OnWatcherSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant*, gpointer self);

    GDBusConnection* bus;
    std::function<void()> onChange;
    unsigned nameWatchId = 0;
    unsigned signalId = 0;
    bool hostPresent = false;
    bool answered = false;
    std::string owner;
    PendingCall question;
};

} // namespace platform
