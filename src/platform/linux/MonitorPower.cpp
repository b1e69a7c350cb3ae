// Monitor power through the X server's DPMS extension; in a Wayland session, where XWayland has
// no DPMS, through GNOME's display configuration service or the output power protocol of
// wlroots compositors.
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/Wayland.h"
#include "platform/Platform.h"

#include "wlr-output-power-management-unstable-v1-client-protocol.h"

#include <gdk/gdkx.h>
#include <X11/extensions/dpms.h>
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace platform {
namespace {

// DPMS was off in the server and switched on here only to turn the monitor off; it is switched
// off again when the monitor comes back, leaving the user's power settings as they were. Until
// then its timeouts are held at none, with the user's kept here: the monitor may also come back
// by the user's own hand, with nothing here told, and the server must not then start powering
// it down after the timeouts that the user had switched off.
bool dpmsEnabledHere = false;
CARD16 userTimeouts[3] = {};

// Errors of the requests in between are the program's to ignore, not the toolkit's to report.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(GdkDisplay* display) : display(display) {
        gdk_x11_display_error_trap_push(display);
    }
    ~IgnoredXErrors() { gdk_x11_display_error_trap_pop_ignored(display); }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    GdkDisplay* display;
};

constexpr const char* kDisplayConfigName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";

// The display configuration's "PowerSaveMode" property: 0 on, 3 off. No value when the service
// does not answer.
Reply PowerSaveModeCall(const char* method, GVariant* parameters, const GVariantType* replyType) {
    BusConnection bus = OpenBus(G_BUS_TYPE_SESSION);
    if (bus == nullptr)
        return nullptr;
    return Reply(g_dbus_connection_call_sync(bus.get(), kDisplayConfigName, kDisplayConfigPath,
                                             "org.freedesktop.DBus.Properties", method, parameters,
                                             replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                             kBusQueryTimeoutMs, nullptr, nullptr));
}

constexpr int32_t kPowerSaveOn = 0;
constexpr int32_t kPowerSaveOff = 3;

// false when the service does not answer.
bool SetPowerSaveMode(int32_t mode) {
    return PowerSaveModeCall("Set",
                             g_variant_new("(ssv)", kDisplayConfigName, "PowerSaveMode",
                                           g_variant_new_int32(mode)),
                             nullptr) != nullptr;
}

// GNOME's power saving was switched on here. Mutter does not leave it at the user's input: it is
// switched off again at the latest when the program quits.
bool powerSavingHere = false;

// Outputs of the compositor switched off through its output power protocol, to be switched on
// again at the latest when the program quits.
bool outputsOffHere = false;

// Sets the power of every output of the compositor, when given; false when the compositor offers
// no output power control (or no output).
bool ControlOutputPower(std::optional<bool> on) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open();
    if (connection == nullptr)
        return false;
    auto manager =
        connection->Bind<zwlr_output_power_manager_v1>(zwlr_output_power_manager_v1_interface, 1);
    if (manager == nullptr)
        return false;
    auto outputs = connection->BindAll<wl_output>(wl_output_interface, 1);
    if (outputs.empty() || !on)
        return !outputs.empty();
    std::vector<WaylandObject<zwlr_output_power_v1>> powers;
    for (auto& output : outputs) {
        powers.emplace_back(
            zwlr_output_power_manager_v1_get_output_power(manager.get(), output.get()));
        zwlr_output_power_v1_set_mode(powers.back().get(), *on ? ZWLR_OUTPUT_POWER_V1_MODE_ON
                                                               : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
    }
    return connection->RoundTrip();
}

// Switching DPMS off brings the monitor back on as well.
void SwitchDpmsBackOff(Display* display) {
    DPMSDisable(display);
    DPMSSetTimeouts(display, userTimeouts[0], userTimeouts[1], userTimeouts[2]);
    dpmsEnabledHere = false;
}

} // namespace

bool IsMonitorPowerAvailable() {
    if (IsWaylandSession())
        return PowerSaveModeCall("Get", g_variant_new("(ss)", kDisplayConfigName, "PowerSaveMode"),
                                 G_VARIANT_TYPE("(v)")) != nullptr ||
               ControlOutputPower(std::nullopt);
    Display* display = ToolkitDisplay();
    if (display == nullptr)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    return DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display);
}

void SetMonitorPower(int state) {
    if (IsWaylandSession()) {
        if (state != 2 && state != -1)
            return;
        if (SetPowerSaveMode(state == 2 ? kPowerSaveOff : kPowerSaveOn)) {
            powerSavingHere = state == 2;
            return;
        }
        if (ControlOutputPower(state == -1))
            outputsOffHere = state == 2;
        return;
    }
    if (!IsMonitorPowerAvailable())
        return;
    Display* display = ToolkitDisplay();
    IgnoredXErrors ignored(gdk_display_get_default());
    CARD16 level = 0;
    BOOL enabled = False;
    if (!DPMSInfo(display, &level, &enabled))
        return;
    if (state == 2) {
        // The server forces a level only while DPMS is on.
        if (!enabled) {
            DPMSGetTimeouts(display, &userTimeouts[0], &userTimeouts[1], &userTimeouts[2]);
            DPMSSetTimeouts(display, 0, 0, 0);
            DPMSEnable(display);
            dpmsEnabledHere = true;
        }
        DPMSForceLevel(display, DPMSModeOff);
    } else if (state == -1) {
        if (enabled)
            DPMSForceLevel(display, DPMSModeOn);
        if (dpmsEnabledHere)
            SwitchDpmsBackOff(display);
    }
    XFlush(display);
}

void RestoreMonitorPower() {
    if (powerSavingHere && SetPowerSaveMode(kPowerSaveOn))
        powerSavingHere = false;
    if (outputsOffHere && ControlOutputPower(true))
        outputsOffHere = false;
    Display* display = ToolkitDisplay();
    if (!dpmsEnabledHere || display == nullptr)
        return;
    IgnoredXErrors ignored(gdk_display_get_default());
    SwitchDpmsBackOff(display);
    XFlush(display);
}

} // namespace platform
