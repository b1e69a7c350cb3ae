// What a window shows, read from its X server, for tests that look at windows while they come
// and go. Include this after every other header: the X11 macros clash with names in them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

// Windows go while the tests look at them: their errors are no fault of the test's.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* display)
        : display(display), previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoredXErrors() {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    Display* display;
    XErrorHandler previous;
};

// The window's pixels as the server keeps them; "" while they cannot be read (it is not on the
// screen, or has gone).
inline std::string WindowPixels(Display* display, Window window) {
    IgnoredXErrors ignored(display);
    XWindowAttributes attributes{};
    std::string pixels;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
        if (XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                                      AllPlanes, ZPixmap)) {
            pixels.assign(image->data, static_cast<size_t>(image->bytes_per_line) *
                                           static_cast<size_t>(image->height));
            XDestroyImage(image);
        }
    return pixels;
}
