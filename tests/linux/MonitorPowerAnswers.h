// The monitor power of a Wayland session is asked of other programs without waiting for them:
// the tests wait for their answers.
#pragma once

#include "platform/linux/Wayland.h"
#include "platform/Platform.h"
#include "PrivateBus.h"

namespace test_support {

// Whether the monitor can be switched, once its services have answered the probe.
inline bool ProbedMonitorPower() {
    bool answered = false;
    platform::ProbeMonitorPower([&] { answered = true; });
    TurnMainLoopUntil([&] { return answered; });
    return platform::IsMonitorPowerAvailable();
}

// Waits until what was asked of the monitor has reached its services: the display
// configuration's answers, and the compositor's work that follows them.
inline void SettleMonitorPower() {
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        platform::FinishCompositorJobs(
            static_cast<int>(std::chrono::milliseconds(kPatience).count()));
        g_usleep(5000);
    }
}

} // namespace test_support
