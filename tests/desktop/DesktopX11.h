// X11 helpers of the tests that run on a desktop of their own. Include this after every other
// header: the X11 macros clash with names in them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// Whether the window manager has taken the window in (it has put its frame round it).
bool Managed(Window window);

// The window the window manager has made active.
Window ActiveWindow();

// Asks the window manager to make the window active, as a pager does for a click on it.
void RequestActivation(Window window);

// Asks the window manager to close the window, as its close button does.
void RequestClose(Window window);

// Asks the window manager to put the window into full screen or take it out.
void RequestFullScreen(Window window, bool fullScreen);

// Whether the window manager lists the state (e.g. "_NET_WM_STATE_ABOVE") for the window.
bool HasState(Window window, const char* state);

// The window's state as the window manager sets it: NormalState on the screen, IconicState
// minimized, WithdrawnState (0) hidden or not taken in.
long WmState(Window window);

typedef struct _GtkWidget GtkWidget;
// The plug window through which the toolkit's own (XEmbed) icon joins a notification area; null
// when it shows none.
GtkWidget* TrayIconPlug();
