// Why a rest action is missing, for the user: each action's own file says whether it is.
#include "platform/linux/LinuxPlatform.h"

#include <wx/translation.h>

namespace platform {

std::string WhyUnavailable(RestAction action) {
    switch (action) {
    case RestAction::BlockInput:
        return IsWaylandSession()
                   ? wxTRANSLATE("a Wayland session, where other programs' input cannot be held")
                   : "";
    case RestAction::MonitorPower:
        return WhyNoMonitorPower();
    case RestAction::LockWorkStation:
        return wxTRANSLATE("no screen locker answers");
    }
    return "";
}

} // namespace platform
