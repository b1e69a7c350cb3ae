// One instance per session: the first process owns the program's name on the session bus, and a
// later start asks it to come forward (org.freedesktop.Application's Activate, as desktops ask
// applications) without waiting for its answer: a running copy that is busy or stopped must not
// hold the new start up, nor make it a second scheduler.
#include "platform/linux/Bus.h"
#include "platform/Platform.h"

#include <memory>

namespace platform {
namespace {

// The component id, which names the menu entry as well: desktops match a running application to
// its menu entry by it.
constexpr char kApplicationId[] = "org.example.pausewell";
constexpr char kApplicationPath[] = "/org/example/pausewell";
constexpr char kApplicationInterface[] = "org.freedesktop.Application";

const char kApplicationXml[] = R"xml(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg name="platform_data" type="a{sv}" direction="in"/></method>
    <method name="Open">
      <arg name="uris" type="as" direction="in"/>
      <arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg name="action_name" type="s" direction="in"/>
      <arg name="parameter" type="av" direction="in"/>
      <arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
  </interface>
</node>)xml";

// The bus daemon's answers to RequestName.
constexpr guint32 kRequestNameDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

std::function<void()> anotherStartAction;

// Whatever a later start or the desktop asks of the running program, it comes forward.
void OnApplicationCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (anotherStartAction)
        anotherStartAction();
}

bool ExportApplication(GDBusConnection* bus) {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kApplicationXml, nullptr);
    static const GDBusInterfaceVTable vtable = {OnApplicationCall, nullptr, nullptr, {}};
    return g_dbus_connection_register_object(bus, kApplicationPath, node->interfaces[0], &vtable,
                                             nullptr, nullptr, nullptr) != 0;
}

void AskOwnerToComeForward(GDBusConnection* bus) {
    std::unique_ptr<GDBusMessage, decltype(&g_object_unref)> call(
        g_dbus_message_new_method_call(kApplicationId, kApplicationPath, kApplicationInterface,
                                       "Activate"),
        g_object_unref);
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    g_dbus_message_set_body(call.get(), g_variant_new("(a{sv})", &platformData));
    g_dbus_message_set_flags(call.get(),
                             static_cast<GDBusMessageFlags>(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED |
                                                            G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
    g_dbus_connection_send_message(bus, call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                   nullptr);
    // The request is only queued: it must leave before the process ends.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

} // namespace

bool ClaimSingleInstance(std::function<void()> onAnotherStart) {
    // Without a session bus the program runs.
    GDBusConnection* bus = SharedSessionBus();
    if (bus == nullptr)
        return true;
    // Only the bus daemon is asked here, before the toolkit and its loop start; the name is the
    // process's for its whole life.
    Reply reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kApplicationId, kRequestNameDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kBusQueryTimeoutMs, nullptr, nullptr));
    if (reply == nullptr)
        return true;
    guint32 answer = 0;
    g_variant_get(reply.get(), "(u)", &answer);
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
        anotherStartAction = std::move(onAnotherStart);
        ExportApplication(bus);
        return true;
    }
    AskOwnerToComeForward(bus);
    return false;
}

} // namespace platform
