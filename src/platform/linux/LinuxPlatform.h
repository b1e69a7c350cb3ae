// Helpers shared by the files of the Linux backend.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;

namespace platform {

// Sets the code that GetLastError() returns on this thread.
void SetLastError(uint32_t code);

// The toolkit's own X connection (GUI thread only); null when GDK is not on X11.
Display* ToolkitDisplay();

// How long the GUI thread's main loop may stand still while input is blocked before the block is
// lifted, so that a hung program never locks the user out (10 s; the tests shorten it).
void SetMainLoopStallLimit(unsigned milliseconds);

} // namespace platform
