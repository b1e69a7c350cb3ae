/*
 * Puts the program's icon into the desktop's tray over D-Bus and tells whether a tray is there to
 * show it. An item exports an object whose properties a host reads, serves its menu through
 * libdbusmenu, then asks for a bus name and hands that name to the watcher; the outcome comes
 * through a callback once the main loop runs. Changes of picture or tool tip are stored and
 * announced by a signal without data, upon which the host reads the properties again. Apart from
 * the item, a host watch follows the watcher's name and signals, asks after each whether a host is
 * registered, and reports only real changes. Both classes hand raw pointers to themselves to
 * GDBus, so their destructors must undo these registrations.
 */
#include "platform/linux/StatusNotifierItem.h"

#include "platform/linux/LinuxPlatform.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

namespace platform {

namespace {

// Both the watcher's bus name and the name of its interface; the calls below use it in either
// role.
const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kItemInterface[] = "org.kde.StatusNotifierItem";
const char kItemPath[] = "/StatusNotifierItem";
// The menu server is created at this path and the Menu property hands it out, so both must use the
// same constant.
const char kMenuPath[] = "/MenuBar";

// GDBus checks incoming calls against this description, so a method or property left out here does
// not reach the handlers. The types must agree with the variants that OnGetProperty builds.
const char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* ItemInterfaceInfo() {
    // Parsed once and kept for the life of the process.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    // The XML declares a single interface. The pointer belongs to the node, so callers must not
    // free it.
    return node->interfaces[0];
}

// Builds the protocol's list of pictures, each a width, a height and its bytes. A picture without
// pixels gives an empty list of the right type, which also serves for the properties that have no
// picture. The result is a floating reference, which the receiving container or GDBus takes over.
GVariant* PixmapsVariant(const ArgbPixmap& picture) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (!picture.pixels.empty()) {
        // The element size of 1 makes the pixel count a byte count; the bytes are copied, so the
        // variant does not depend on the picture afterwards.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, picture.pixels.data(),
                                                    picture.pixels.size(), 1);
        // The "@" takes the finished byte array as it is, and the builder takes over its floating
        // reference.
        g_variant_builder_add(&pixmaps, "(ii@ay)", picture.width, picture.height, bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

// The toolkit's mnemonic mark "&" as the menu protocol writes it, "_".
std::string MenuLabel(const std::string& label) {
    std::string converted;
    for (size_t i = 0; i < label.size(); ++i) {
        // A doubled "&" stands for a literal one, and the index moves past the second. A literal
        // "_" has to be doubled in turn, or it would be read as a mnemonic: "Rest && go_now &Quit"
        // becomes "Rest & go__now _Quit".
        if (label[i] == '&' && i + 1 < label.size() && label[i + 1] == '&')
            converted += label[++i];
        else if (label[i] == '&')
            converted += '_';
        else if (label[i] == '_')
            converted += "__";
        else
            converted += label[i];
    }
    return converted;
}

// Asks whether a host has registered with the watcher of that unique name.
PendingCall AskHostRegistered(GDBusConnection* bus, const std::string& watcherOwner,
                              std::function<void(bool)> done) {
    // Addressed to the unique name, so the answer can only come from that very watcher and not
    // from one that has since taken over the well-known name.
    return CallAsync(bus, watcherOwner.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties",
                     "Get", g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                     G_VARIANT_TYPE("(v)"), kBusQueryTimeoutMs,
                     [done = std::move(done)](Reply reply, const GError*) {
                         // An error, a timeout or a value of another type all count as no host.
                         bool registered = false;
                         if (reply != nullptr) {
                             GVariant* value = nullptr;
                             g_variant_get(reply.get(), "(v)", &value);
                             // The type is checked first, as g_variant_get_boolean may only be
                             // called on a boolean. Unpacking "(v)" gives a reference of its own,
                             // released below.
                             registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                                          g_variant_get_boolean(value);
                             g_variant_unref(value);
                         }
                         done(registered);
                     });
}

// What one menu entry needs when it is chosen. It points at the item's own `command` member
// instead of holding a copy, so the item must outlive any use of the link.
struct MenuCommandLink {
    std::function<void(int)>* command;
    int id;
};

void OnMenuItemActivated(DbusmenuMenuitem*, guint, gpointer link) {
    auto* target = static_cast<MenuCommandLink*>(link);
    (*target->command)(target->id);
}

} // namespace

// The object and the menu are in place before the name is requested, so a host that hears of the
// item finds both ready. Success or failure is told through `registered`, after the constructor
// has returned.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus,
                                       const std::vector<MenuCommand>& commands,
                                       std::function<void()> activate,
                                       std::function<void(int)> command,
                                       std::function<void(bool)> registered)
    : bus(bus), onRegistration(std::move(registered)), menu(nullptr, g_object_unref),
      activate(std::move(activate)), command(std::move(command)) {
    static unsigned itemsMade = 0;
    // The counter keeps items of one process apart: process 4321 makes
    // "org.kde.StatusNotifierItem-4321-1", then "-2". A new item thus does not clash with the name
    // of one just destroyed.
    busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
              std::to_string(++itemsMade);

    static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
    // The null entry in the table is the property setter, as every property is read-only. A result
    // of 0 means that the export failed.
    objectId = g_dbus_connection_register_object(bus, kItemPath, ItemInterfaceInfo(), &vtable, this,
                                                 nullptr, nullptr);

    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const MenuCommand& entry : commands) {
        DbusmenuMenuitem* menuItem = dbusmenu_menuitem_new();
        // An empty label marks a separator, which gets no handler.
        if (entry.label.empty()) {
            dbusmenu_menuitem_property_set(menuItem, DBUSMENU_MENUITEM_PROP_TYPE,
                                           DBUSMENU_CLIENT_TYPES_SEPARATOR);
        } else {
            dbusmenu_menuitem_property_set(menuItem, DBUSMENU_MENUITEM_PROP_LABEL,
                                           MenuLabel(entry.label).c_str());
            // `this->` is needed: plain `command` is the constructor's parameter, already moved
            // from and gone once the constructor returns. GObject calls the lambda to delete the
            // link when the handler is disconnected or its menu entry goes.
            g_signal_connect_data(
                menuItem, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(OnMenuItemActivated),
                new MenuCommandLink{&this->command, entry.id},
                [](gpointer link, GClosure*) { delete static_cast<MenuCommandLink*>(link); },
                GConnectFlags(0));
        }
        dbusmenu_menuitem_child_append(root, menuItem);
        // The parent holds its own reference, so the one from creation is dropped; the root is
        // treated likewise below.
        g_object_unref(menuItem);
    }
    menu.reset(dbusmenu_server_new(kMenuPath));
    dbusmenu_server_set_root(menu.get(), root);
    g_object_unref(root);

    // Told through the main loop, because the owner is still inside the constructor here. The
    // callback is copied, so it does not need the item to exist by then.
    if (objectId == 0) {
        RunFromMainLoop([done = onRegistration] { done(false); });
        return;
    }
    // Set before the answer comes, so that the destructor releases the name even while the request
    // is under way.
    nameRequested = true;
    call = CallAsync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "RequestName", g_variant_new("(su)", busName.c_str(), 0u),
                     G_VARIANT_TYPE("(u)"), kBusQueryTimeoutMs, [this](Reply reply, const GError*) {
                         if (reply != nullptr)
                             Register();
                         else
                             onRegistration(false);
                     });
}

// Runs only after the name request is answered, since the watcher is given that name to find the
// item by. No watcher, a refusal or a timeout all end in `false`.
void StatusNotifierItem::Register() {
    call = CallAsync(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                     g_variant_new("(s)", busName.c_str()), nullptr, kBusQueryTimeoutMs,
                     [this](Reply reply, const GError*) {
                         registered = reply != nullptr;
                         // The owner may let the item go in its answer: the last thing here.
                         onRegistration(registered);
                     });
}

StatusNotifierItem::~StatusNotifierItem() {
    // Without the name the watcher lets the item go, and the host takes it away. The bus daemon
    // takes requests in turn, so a name still being requested is released as well.
    if (nameRequested)
        (void)CallAsync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus", "ReleaseName",
                        g_variant_new("(s)", busName.c_str()), nullptr, kBusQueryTimeoutMs,
                        nullptr);
    // The exported object carries a raw pointer to this item; later calls must not reach it.
    if (objectId != 0)
        g_dbus_connection_unregister_object(bus, objectId);
}

void StatusNotifierItem::SetPicture(const ArgbPixmap& newPicture) {
    if (newPicture == picture)
        return;
    // NewIcon carries no picture: the host reads IconPixmap again, and OnGetProperty answers from
    // this member.
    picture = newPicture;
    EmitSignal("NewIcon");
}

void StatusNotifierItem::SetToolTip(const std::string& title, const std::string& description) {
    if (title == toolTipTitle && description == toolTipDescription)
        return;
    toolTipTitle = title;
    toolTipDescription = description;
    EmitSignal("NewToolTip");
}

// The null destination sends the signal to every listener. No arguments are passed, so this does
// not suit NewStatus, which is declared with one.
void StatusNotifierItem::EmitSignal(const char* name) {
    if (objectId != 0)
        g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, name, nullptr,
                                      nullptr);
}

void StatusNotifierItem::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant*,
                                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // Every method gets an empty answer, before the action runs, so the host does not wait for the
    // window. This call also uses up the invocation.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A click shows the window; the host shows the menu itself, and scrolling means nothing.
    if (g_strcmp0(method, "Activate") == 0 && item->activate)
        item->activate();
}

GVariant* StatusNotifierItem::OnGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar*, const gchar* property, GError** error,
                                            gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    const std::string name = property;
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string("pausewell");
    if (name == "Title")
        return g_variant_new_string("Pausewell");
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "IconPixmap")
        return PixmapsVariant(item->picture);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return PixmapsVariant(ArgbPixmap{});
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName")
        return g_variant_new_string("");
    // In the order the protocol sets: icon name, pictures, title, description.
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", PixmapsVariant(ArgbPixmap{}),
                             item->toolTipTitle.c_str(), item->toolTipDescription.c_str());
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    if (name == "Menu")
        return g_variant_new_object_path(kMenuPath);
    // GDBus expects an error to be set whenever null is returned. A property added to the XML
    // needs a branch above, or reading it ends here.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

// The signals are subscribed to before the name is watched, so none is missed in between. With no
// signal name given, any signal of the watcher's interface leads to a new question.
StatusNotifierHostWatch::StatusNotifierHostWatch(GDBusConnection* bus,
                                                 std::function<void()> onChange)
    : bus(bus), onChange(std::move(onChange)) {
    // The first answer comes with the name watch's first report, through the main loop.
    signalId = g_dbus_connection_signal_subscribe(bus, kWatcherName, kWatcherName, nullptr,
                                                  kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  OnWatcherSignal, this, nullptr);
    nameWatchId = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 OnAppeared, OnVanished, this, nullptr);
}

StatusNotifierHostWatch::~StatusNotifierHostWatch() {
    g_bus_unwatch_name(nameWatchId);
    g_dbus_connection_signal_unsubscribe(bus, signalId);
}

void StatusNotifierHostWatch::Refresh(const std::string& watcherOwner) {
    if (watcherOwner.empty()) {
        // A late answer from the watcher that has gone must not bring the host back.
        question.Cancel();
        Take(false, watcherOwner);
        return;
    }
    // The owner is captured by value: the argument may refer to the `owner` member, which can
    // change before the answer comes.
    question = AskHostRegistered(
        bus, watcherOwner, [this, watcherOwner](bool present) { Take(present, watcherOwner); });
}

void StatusNotifierHostWatch::Take(bool present, const std::string& watcherOwner) {
    // The first answer counts as a change even when it is "no host". So does a new watcher that
    // has a host: going from ":1.20" to ":1.57" with a host on both is reported, as an item is
    // registered with one watcher only. Without a host, a new watcher alone is not reported.
    const bool changed = !answered || present != hostPresent || (present && watcherOwner != owner);
    answered = true;
    hostPresent = present;
    owner = watcherOwner;
    // Called after the members are set, so the callback sees the new state.
    if (changed && onChange)
        onChange();
}

void StatusNotifierHostWatch::OnAppeared(GDBusConnection*, const gchar*, const gchar* owner,
                                         gpointer self) {
    static_cast<StatusNotifierHostWatch*>(self)->Refresh(owner);
}

void StatusNotifierHostWatch::OnVanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<StatusNotifierHostWatch*>(self)->Refresh("");
}

void StatusNotifierHostWatch::OnWatcherSignal(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar*, GVariant*,
                                              gpointer self) {
    auto* watch = static_cast<StatusNotifierHostWatch*>(self);
    // The owner is empty until a first answer has been taken and again after the watcher vanishes.
    // A signal at such a time is passed over, as OnAppeared asks by itself.
    if (!watch->owner.empty())
        watch->Refresh(watch->owner);
}

} // namespace platform
