// X11 helpers of the tests that run on a desktop of their own. Include this after every other
// header: the X11 macros clash with names in them.
#pragma once

#include <X11/Xlib.h>

class wxWindow;

// The toolkit's own connection to the test's X server.
Display* XDisplay();

// The X window of a toolkit window; None before it has one.
Window XidOf(wxWindow& window);

// One 32-bit item of a property of the window; 0 when it has none.
unsigned long PropertyItem(Window window, const char* name, Atom type, long index = 0);

// Whether the window manager has told the window the sizes of its frame, even all zero as
// before it takes the window in.
bool HasFrameExtents(Window window);
