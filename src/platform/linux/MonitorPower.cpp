// Monitor power through the X server's DPMS extension; in a Wayland session, where XWayland has
// no DPMS, through GNOME's display configuration service, the output power protocol of wlroots
// compositors or KWin's DPMS protocol.
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/Wayland.h"
#include "platform/Platform.h"

#include "dpms-client-protocol.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"

#include <gdk/gdkx.h>
#include <vector>
#include <wx/translation.h>
#include <X11/extensions/dpms.h>
#include <X11/Xlib.h>

#include <algorithm>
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

constexpr int32_t kPowerSaveOn = 0;
constexpr int32_t kPowerSaveOff = 3;

// Calls of the display configuration service still to be answered.
std::vector<PendingCall> displayConfigCalls;

// The display configuration's "PowerSaveMode" property (0 on, 3 off), asked or set without
// waiting; `done` gets whether the service answered.
void PowerSaveModeCall(const char* method, GVariant* parameters, const GVariantType* replyType,
                       std::function<void(bool answered)> done) {
    GDBusConnection* bus = SharedSessionBus();
    if (bus == nullptr) {
        g_variant_unref(g_variant_ref_sink(parameters));
        RunFromMainLoop([done = std::move(done)] { done(false); });
        return;
    }
    displayConfigCalls.erase(
        std::remove_if(displayConfigCalls.begin(), displayConfigCalls.end(),
                       [](const PendingCall& call) { return !call.Waiting(); }),
        displayConfigCalls.end());
    displayConfigCalls.push_back(CallAsync(
        bus, kDisplayConfigName, kDisplayConfigPath, "org.freedesktop.DBus.Properties", method,
        parameters, replyType, kBusQueryTimeoutMs,
        [done = std::move(done)](Reply reply, const GError*) { done(reply != nullptr); }));
}

void SetPowerSaveMode(int32_t mode, std::function<void(bool answered)> done) {
    PowerSaveModeCall(
        "Set",
        g_variant_new("(ssv)", kDisplayConfigName, "PowerSaveMode", g_variant_new_int32(mode)),
        nullptr, std::move(done));
}

// GNOME's power saving was switched on here (or is being switched on). Mutter does not leave it
// at the user's input: it is switched off again at the latest when the program quits.
bool powerSavingHere = false;

// What the last probe found in a Wayland session; the monitor is taken to be switchable until it
// has answered.
bool waylandMonitorPower = true;
std::string whyNoWaylandMonitorPower;

// The compositor's outputs and its means of switching their power: the output power protocol
// of wlroots compositors, else KWin's own DPMS protocol, which tells for each output whether it
// can be switched at all (KWin's virtual and nested outputs cannot).
class CompositorOutputs {
public:
    // Null when no compositor answers.
    static std::unique_ptr<CompositorOutputs> Open() {
        std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open();
        if (connection == nullptr)
            return nullptr;
        std::unique_ptr<CompositorOutputs> outputs(new CompositorOutputs(std::move(connection)));
        if (!outputs->Bind())
            return nullptr;
        return outputs;
    }

    // Whether the compositor offers output power control at all.
    bool OffersPowerControl() const { return wlrManager != nullptr || kwinManager != nullptr; }

    // Whether some output can be switched.
    bool CanSwitch() const {
        for (const auto& output : outputs)
            if (output->supported)
                return true;
        return false;
    }

    // Switches off every output that can be switched and is not off already; the names of
    // those switched, none when the compositor did not answer.
    std::vector<uint32_t> SwitchOff() {
        std::vector<uint32_t> switched;
        for (auto& output : outputs) {
            if (output->supported && output->mode != ORG_KDE_KWIN_DPMS_MODE_OFF) {
                SetMode(*output, false);
                switched.push_back(output->name);
            }
        }
        if (!connection->RoundTrip())
            return {};
        return switched;
    }

    // Switches on the outputs named (every one when none are named) that are not on; false when
    // the compositor did not answer.
    bool SwitchOn(const std::vector<uint32_t>* names) {
        for (auto& output : outputs) {
            bool named = names == nullptr ||
                         std::find(names->begin(), names->end(), output->name) != names->end();
            if (named && output->supported && output->mode != ORG_KDE_KWIN_DPMS_MODE_ON)
                SetMode(*output, true);
        }
        return connection->RoundTrip();
    }

private:
    struct Output {
        uint32_t name = 0;
        WaylandObject<wl_output> output;
        WaylandObject<zwlr_output_power_v1> wlrPower;
        WaylandObject<org_kde_kwin_dpms> kwinDpms;
        // As KWin tells; an output of a wlroots compositor is taken as switchable, and as in an
        // unknown mode (neither on nor off).
        bool supported = false;
        uint32_t mode = ORG_KDE_KWIN_DPMS_MODE_STANDBY;
    };

    explicit CompositorOutputs(std::unique_ptr<WaylandConnection> connection)
        : connection(std::move(connection)) {}

    // false when the compositor did not answer.
    bool Bind() {
        wlrManager = connection->Bind<zwlr_output_power_manager_v1>(
            zwlr_output_power_manager_v1_interface, 1);
        if (wlrManager == nullptr)
            kwinManager =
                connection->Bind<org_kde_kwin_dpms_manager>(org_kde_kwin_dpms_manager_interface, 1);
        if (!OffersPowerControl())
            return true;
        std::vector<uint32_t> names = connection->GlobalNames(wl_output_interface);
        std::vector<WaylandObject<wl_output>> bound =
            connection->BindAll<wl_output>(wl_output_interface, 1);
        for (size_t index = 0; index < bound.size(); ++index) {
            auto output = std::make_unique<Output>();
            output->name = names[index];
            output->output = std::move(bound[index]);
            if (kwinManager != nullptr) {
                static const org_kde_kwin_dpms_listener listener = {OnSupported, OnMode, OnDone};
                output->kwinDpms.reset(
                    org_kde_kwin_dpms_manager_get(kwinManager.get(), output->output.get()));
                org_kde_kwin_dpms_add_listener(output->kwinDpms.get(), &listener, output.get());
            } else {
                output->supported = true;
            }
            outputs.push_back(std::move(output));
        }
        // KWin tells each output's support and mode at once.
        return kwinManager == nullptr || connection->RoundTrip();
    }

    void SetMode(Output& output, bool on) {
        if (kwinManager != nullptr) {
            org_kde_kwin_dpms_set(output.kwinDpms.get(),
                                  on ? ORG_KDE_KWIN_DPMS_MODE_ON : ORG_KDE_KWIN_DPMS_MODE_OFF);
            return;
        }
        if (output.wlrPower == nullptr)
            output.wlrPower.reset(zwlr_output_power_manager_v1_get_output_power(
                wlrManager.get(), output.output.get()));
        zwlr_output_power_v1_set_mode(output.wlrPower.get(), on ? ZWLR_OUTPUT_POWER_V1_MODE_ON
                                                                : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
    }

    static void OnSupported(void* data, org_kde_kwin_dpms*, uint32_t supported) {
        static_cast<Output*>(data)->supported = supported != 0;
    }
    static void OnMode(void* data, org_kde_kwin_dpms*, uint32_t mode) {
        static_cast<Output*>(data)->mode = mode;
    }
    static void OnDone(void*, org_kde_kwin_dpms*) {}

    // The connection goes last, after the objects made on it.
    std::unique_ptr<WaylandConnection> connection;
    WaylandObject<zwlr_output_power_manager_v1> wlrManager;
    WaylandObject<org_kde_kwin_dpms_manager> kwinManager;
    std::vector<std::unique_ptr<Output>> outputs;
};

// The compositor's outputs switched off here (the names of their globals), to be switched on
// again at the latest when the program quits; an output that was off already is left to whoever
// switched it off. Only the compositor jobs use it, one after another.
std::vector<uint32_t> outputsOffHere;

// How many times the monitor was asked to switch in a Wayland session (GUI thread): an answer
// that comes after a later request is not acted upon.
unsigned monitorPowerRequests = 0;

// Switches the compositor's outputs, waiting for its answers on the compositor jobs' thread.
void SwitchCompositorOutputs(int state) {
    RunCompositorJob([state] {
        std::unique_ptr<CompositorOutputs> outputs = CompositorOutputs::Open();
        if (outputs == nullptr)
            return;
        if (state == 2) {
            for (uint32_t name : outputs->SwitchOff())
                if (std::find(outputsOffHere.begin(), outputsOffHere.end(), name) ==
                    outputsOffHere.end())
                    outputsOffHere.push_back(name);
        } else if (outputs->SwitchOn(nullptr)) {
            outputsOffHere.clear();
        }
    });
}

// Switching DPMS off brings the monitor back on as well.
void SwitchDpmsBackOff(Display* display) {
    DPMSDisable(display);
    DPMSSetTimeouts(display, userTimeouts[0], userTimeouts[1], userTimeouts[2]);
    dpmsEnabledHere = false;
}

// The pending SwitchMonitorOffLater: a timeout of the main loop.
guint monitorOffSource = 0;
std::vector<std::function<void()>> monitorOffFollowUps;

gboolean MonitorOffDue(gpointer) {
    std::vector<std::function<void()>> followUps;
    followUps.swap(monitorOffFollowUps);
    monitorOffSource = 0;
    SetMonitorPower(2);
    for (const std::function<void()>& followUp : followUps)
        followUp();
    return G_SOURCE_REMOVE;
}

} // namespace

std::string WhyNoMonitorPower() {
    return IsWaylandSession() ? whyNoWaylandMonitorPower : wxTRANSLATE("the display has no DPMS");
}

void ProbeMonitorPower(std::function<void()> answered) {
    if (!IsWaylandSession()) {
        answered();
        return;
    }
    PowerSaveModeCall(
        "Get", g_variant_new("(ss)", kDisplayConfigName, "PowerSaveMode"), G_VARIANT_TYPE("(v)"),
        [answered = std::move(answered)](bool displayConfigAnswers) {
            if (displayConfigAnswers) {
                waylandMonitorPower = true;
                answered();
                return;
            }
            RunCompositorJob([answered] {
                std::unique_ptr<CompositorOutputs> outputs = CompositorOutputs::Open();
                const bool canSwitch = outputs != nullptr && outputs->CanSwitch();
                const std::string why =
                    canSwitch ? ""
                    : outputs != nullptr && outputs->OffersPowerControl()
                        ? wxTRANSLATE("the compositor reports that none of its screens has power "
                                      "control (DPMS)")
                        : wxTRANSLATE("the Wayland compositor cannot switch the monitor");
                RunFromMainLoop([answered, canSwitch, why] {
                    waylandMonitorPower = canSwitch;
                    whyNoWaylandMonitorPower = why;
                    answered();
                });
            });
        });
}

bool IsMonitorPowerAvailable() {
    if (IsWaylandSession())
        return waylandMonitorPower;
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
        // GNOME's display configuration, else the compositor's outputs. Switching on is asked of
        // both at once (a compositor without their protocols has nothing to switch), so that it
        // keeps its place before what follows it, as the restore at a rest's end; switching off
        // goes to the compositor only where the display configuration did not take it, and not
        // once the monitor has been asked to come on again meanwhile.
        const unsigned request = ++monitorPowerRequests;
        if (state == 2)
            powerSavingHere = true;
        else
            SwitchCompositorOutputs(state);
        SetPowerSaveMode(state == 2 ? kPowerSaveOff : kPowerSaveOn,
                         [state, request](bool answered) {
                             if (answered) {
                                 if (state == -1)
                                     powerSavingHere = false;
                                 return;
                             }
                             if (state == 2) {
                                 powerSavingHere = false;
                                 if (request == monitorPowerRequests)
                                     SwitchCompositorOutputs(state);
                             }
                         });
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
    if (powerSavingHere) {
        powerSavingHere = false;
        SetPowerSaveMode(kPowerSaveOn, [](bool) {});
    }
    if (IsWaylandSession())
        RunCompositorJob([] {
            if (outputsOffHere.empty())
                return;
            std::unique_ptr<CompositorOutputs> outputs = CompositorOutputs::Open();
            if (outputs != nullptr && outputs->SwitchOn(&outputsOffHere))
                outputsOffHere.clear();
        });
    Display* display = ToolkitDisplay();
    if (!dpmsEnabledHere || display == nullptr)
        return;
    IgnoredXErrors ignored(gdk_display_get_default());
    SwitchDpmsBackOff(display);
    XFlush(display);
}

void SwitchMonitorOffLater(unsigned delayMs, std::function<void()> afterwards) {
    if (afterwards)
        monitorOffFollowUps.push_back(std::move(afterwards));
    if (monitorOffSource == 0)
        monitorOffSource = g_timeout_add(delayMs, MonitorOffDue, nullptr);
}

void CancelMonitorOff() {
    if (monitorOffSource != 0)
        g_source_remove(monitorOffSource);
    monitorOffSource = 0;
    monitorOffFollowUps.clear();
}

} // namespace platform
