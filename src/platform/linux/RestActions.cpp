#include "platform/Platform.h"

namespace platform {

bool BlockInput(bool) { return false; }

bool IsMonitorPowerAvailable() { return false; }

void SetMonitorPower(int) {}

LockWorkStationFn FindLockWorkStation() { return nullptr; }

} // namespace platform
