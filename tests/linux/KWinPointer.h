// Pointer input that KWin counts as the user's, through its fake-input protocol.
#pragma once

#include "platform/linux/Wayland.h"

#include "fake-input-client-protocol.h"

#include <memory>
#include <stdexcept>

namespace test_support {

// Moves KWin's pointer to and fro, as a user's mouse would, on a connection to the compositor
// named by WAYLAND_DISPLAY.
class KWinPointer {
public:
    KWinPointer() : connection(platform::WaylandConnection::Open()) {
        if (connection == nullptr)
            throw std::runtime_error("no connection to KWin");
        input = connection->Bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface, 1);
        if (input == nullptr)
            throw std::runtime_error("KWin offers no fake input");
        org_kde_kwin_fake_input_authenticate(input.get(), "Pausewell tests", "user input");
    }

    void Move() {
        step = -step;
        org_kde_kwin_fake_input_pointer_motion(input.get(), wl_fixed_from_int(step),
                                               wl_fixed_from_int(step));
        if (!connection->RoundTrip())
            throw std::runtime_error("KWin has gone");
    }

private:
    std::unique_ptr<platform::WaylandConnection> connection;
    platform::WaylandObject<org_kde_kwin_fake_input> input;
    int step = 20;
};

} // namespace test_support
