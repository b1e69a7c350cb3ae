// A stand-in for KWin's monitor power: a Wayland compositor with nothing but outputs and KWin's
// DPMS protocol, for the switching that KWin's virtual outputs cannot show. Each argument is an
// output: "on" or "off" (its power, and it can be switched) or "none" (no DPMS, as KWin's virtual
// outputs). It listens on WAYLAND_DISPLAY in XDG_RUNTIME_DIR, writes "ready" once it does and
// then every change asked for: "output 1 off", "output 2 on" ("standby", "suspend").
#include "dpms-server-protocol.h"

#include <wayland-server.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Output {
    int number = 0;
    bool supported = false;
    uint32_t mode = ORG_KDE_KWIN_DPMS_MODE_ON;
    std::vector<wl_resource*> dpms;
};

const char* ModeName(uint32_t mode) {
    switch (mode) {
    case ORG_KDE_KWIN_DPMS_MODE_ON:
        return "on";
    case ORG_KDE_KWIN_DPMS_MODE_STANDBY:
        return "standby";
    case ORG_KDE_KWIN_DPMS_MODE_SUSPEND:
        return "suspend";
    case ORG_KDE_KWIN_DPMS_MODE_OFF:
        return "off";
    }
    return "unknown";
}

void SetMode(wl_client*, wl_resource* resource, uint32_t mode) {
    auto* output = static_cast<Output*>(wl_resource_get_user_data(resource));
    // As KWin: an output without DPMS ignores the request.
    if (!output->supported)
        return;
    std::printf("output %d %s\n", output->number, ModeName(mode));
    std::fflush(stdout);
    output->mode = mode;
    for (wl_resource* dpms : output->dpms) {
        org_kde_kwin_dpms_send_mode(dpms, mode);
        org_kde_kwin_dpms_send_done(dpms);
    }
}

void Release(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

void ForgetDpms(wl_resource* resource) {
    auto* output = static_cast<Output*>(wl_resource_get_user_data(resource));
    output->dpms.erase(std::remove(output->dpms.begin(), output->dpms.end(), resource),
                       output->dpms.end());
}

// The request tables share their names with the interfaces: "struct" tells them apart.
const struct org_kde_kwin_dpms_interface kDpms = {SetMode, Release};

void GetDpms(wl_client* client, wl_resource* manager, uint32_t id, wl_resource* outputResource) {
    auto* output = static_cast<Output*>(wl_resource_get_user_data(outputResource));
    wl_resource* dpms = wl_resource_create(client, &org_kde_kwin_dpms_interface,
                                           wl_resource_get_version(manager), id);
    wl_resource_set_implementation(dpms, &kDpms, output, ForgetDpms);
    output->dpms.push_back(dpms);
    org_kde_kwin_dpms_send_supported(dpms, output->supported ? 1 : 0);
    org_kde_kwin_dpms_send_mode(dpms, output->mode);
    org_kde_kwin_dpms_send_done(dpms);
}

const struct org_kde_kwin_dpms_manager_interface kManager = {GetDpms};

void BindManager(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* manager =
        wl_resource_create(client, &org_kde_kwin_dpms_manager_interface, version, id);
    wl_resource_set_implementation(manager, &kManager, nullptr, nullptr);
}

// Version 1 of wl_output has no requests: the resource only carries its output.
void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* output = wl_resource_create(client, &wl_output_interface, version, id);
    wl_resource_set_implementation(output, nullptr, data, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Output> outputs(static_cast<size_t>(argc > 1 ? argc - 1 : 0));
    for (int index = 1; index < argc; ++index) {
        Output& output = outputs[static_cast<size_t>(index - 1)];
        output.number = index;
        output.supported = std::strcmp(argv[index], "none") != 0;
        output.mode = std::strcmp(argv[index], "off") == 0 ? ORG_KDE_KWIN_DPMS_MODE_OFF
                                                           : ORG_KDE_KWIN_DPMS_MODE_ON;
    }
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, nullptr) != 0) {
        std::fprintf(stderr, "cannot listen on WAYLAND_DISPLAY\n");
        return 1;
    }
    for (Output& output : outputs)
        wl_global_create(display, &wl_output_interface, 1, &output, BindOutput);
    wl_global_create(display, &org_kde_kwin_dpms_manager_interface, 1, nullptr, BindManager);
    std::printf("ready\n");
    std::fflush(stdout);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
