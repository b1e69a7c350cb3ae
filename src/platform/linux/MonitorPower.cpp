// Monitor power through the X server's DPMS extension.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <gdk/gdkx.h>
#include <X11/extensions/dpms.h>
#include <X11/Xlib.h>

namespace platform {
namespace {

// DPMS was off in the server and switched on here only to turn the monitor off; it is switched
// off again when the monitor comes back, leaving the user's power settings as they were.
bool dpmsEnabledHere = false;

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

} // namespace

bool IsMonitorPowerAvailable() {
    Display* display = ToolkitDisplay();
    if (display == nullptr)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    return DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display);
}

void SetMonitorPower(int state) {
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
            DPMSEnable(display);
            dpmsEnabledHere = true;
        }
        DPMSForceLevel(display, DPMSModeOff);
    } else if (state == -1) {
        if (enabled)
            DPMSForceLevel(display, DPMSModeOn);
        if (dpmsEnabledHere) {
            DPMSDisable(display);
            dpmsEnabledHere = false;
        }
    }
    XFlush(display);
}

} // namespace platform
