// The on-screen timer window as a plain X11 window on the toolkit's X connection. GDK reads the
// connection on the GUI thread's main loop and hands this window's events to a filter here.
//
// Its place and size come in pixels at 96 DPI and are scaled as the desktop scales GTK's windows
// and text: by the window scale (GDK_SCALE) times the font resolution's share of 96 DPI (Xft.dpi,
// GDK_DPI_SCALE, the desktop's text scaling). Its text is drawn with Pango in the desktop's font,
// bold, at that resolution.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <iterator>
#include <memory>
#include <pango/pangocairo.h>
#include <unistd.h>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {
namespace {

// Window-manager move of _NET_WM_MOVERESIZE, started by the pointer.
constexpr long kMoveResizeMove = 8;
constexpr long kSourceApplication = 1;

// Ignores (instead of GDK's fatal default) X errors of the calls in its scope, for requests
// about windows of other clients, which may be gone.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display(gdk_x11_lookup_xdisplay(display)) {
        if (this->display != nullptr)
            gdk_x11_display_error_trap_push(this->display);
    }
    ~ErrorTrap() {
        if (display != nullptr)
            gdk_x11_display_error_trap_pop_ignored(display);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    GdkDisplay* display;
};

// The 32-bit values of a window property of the given type, empty when it is missing.
std::vector<unsigned long> ReadLongs(Display* display, Window window, Atom property, Atom type) {
    ErrorTrap trap(display);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        actualType == type && format == 32 && data != nullptr) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

// Whether a window manager that supports _NET_WM_MOVERESIZE runs on the screen now.
bool WindowManagerCanMove(Display* display, Window root) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    std::vector<unsigned long> wm = ReadLongs(display, root, check, XA_WINDOW);
    // A window manager that has gone leaves a stale property; its check window names itself.
    if (wm.empty() || ReadLongs(display, wm[0], check, XA_WINDOW) != wm)
        return false;
    Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    for (unsigned long atom :
         ReadLongs(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM))
        if (atom == moveResize)
            return true;
    return false;
}

// The pixel value of a colour reference (0x00BBGGRR) on a true-colour visual.
unsigned long PixelOf(const Visual* visual, uint32_t colour) {
    auto channel = [](unsigned long mask, unsigned value) {
        if (mask == 0)
            return 0ul;
        int shift = 0;
        while (((mask >> shift) & 1ul) == 0)
            ++shift;
        unsigned long maximum = mask >> shift;
        return ((value * maximum + 127) / 255) << shift;
    };
    return channel(visual->red_mask, colour & 0xFFu) |
           channel(visual->green_mask, (colour >> 8) & 0xFFu) |
           channel(visual->blue_mask, (colour >> 16) & 0xFFu);
}

// The scale of the desktop's drawing against 96 DPI, and the resolution its text is drawn at.
struct DesktopScale {
    int windowScale = 1;      // GTK's device pixels per logical pixel (GDK_SCALE)
    double resolution = 96.0; // GTK's font resolution in logical pixels (Xft.dpi, GDK_DPI_SCALE)
    double Factor() const { return windowScale * resolution / 96.0; }
};

DesktopScale CurrentDesktopScale() {
    DesktopScale scale;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr)
        scale.windowScale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // GTK's settings set the screen's resolution when they are first read.
    gtk_settings_get_default();
    GdkScreen* screen = gdk_screen_get_default();
    const double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
    if (resolution > 0)
        scale.resolution = resolution;
    return scale;
}

struct PixelSize {
    int x = 0;
    int y = 0;
};

// The desktop's font (GTK's), bold.
PangoFontDescription* NewTimerFont() {
    gchar* name = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-font-name", &name, nullptr);
    PangoFontDescription* font =
        pango_font_description_from_string(name != nullptr ? name : "Sans 10");
    g_free(name);
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    return font;
}

// A layout of the text in the timer's font at the resolution of the device pixels.
PangoLayout* NewTextLayout(cairo_t* cairo, const PangoFontDescription* font, double resolution,
                           const std::string& text) {
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), resolution);
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

class X11OsdWindow final : public OsdWindow {
public:
    // The place and size are in pixels at 96 DPI.
    X11OsdWindow(Display* display, int left, int top, int designedWidth, int designedHeight,
                 OsdPaintSource paint)
        : display(display), screen(DefaultScreen(display)), root(RootWindow(display, screen)),
          paint(paint), font(NewTimerFont()) {
        const DesktopScale scale = CurrentDesktopScale();
        resolution = scale.resolution * scale.windowScale;
        frameWidth = std::max(1, static_cast<int>(std::lround(scale.Factor())));
        const auto scaled = [&scale](int pixels) {
            return static_cast<int>(std::lround(pixels * scale.Factor()));
        };
        // As large as drawn, at the desktop's scale, and never smaller than the longest text of
        // a working period with room around it.
        const PixelSize text = TextSize("0:00:00");
        width = std::max(scaled(designedWidth), text.x + 4 * frameWidth + text.y / 2);
        height = std::max(scaled(designedHeight), text.y + 4 * frameWidth);
        XSetWindowAttributes attributes{};
        // No background: the server never clears the window, so a repaint cannot flicker.
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                                Button1MotionMask | StructureNotifyMask;
        window =
            XCreateWindow(display, root, scaled(left), scaled(top), static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
        DescribeToWindowManager(scaled(left), scaled(top));
        gdk_window_add_filter(nullptr, &X11OsdWindow::Filter, this);
        XFlush(display);
    }

    ~X11OsdWindow() override {
        gdk_window_remove_filter(nullptr, &X11OsdWindow::Filter, this);
        if (window != None)
            XDestroyWindow(display, window);
        pango_font_description_free(font);
        XFlush(display);
    }

    X11OsdWindow(const X11OsdWindow&) = delete;
    X11OsdWindow& operator=(const X11OsdWindow&) = delete;

    void Show(bool show) override {
        if (window == None)
            return;
        if (show)
            XMapRaised(display, window);
        else
            XWithdrawWindow(display, window, screen);
        // Being mapped, the window gets its first Expose and is painted from there.
        XFlush(display);
    }

    void Invalidate() override {
        if (window == None)
            return;
        // With no background, clearing only sends the Expose that makes the window repaint.
        XClearArea(display, window, 0, 0, 0, 0, True);
        XFlush(display);
    }

    void SetLayered(bool on) override {
        if (window == None || layered == on)
            return;
        layered = on;
        if (!on) {
            XDeleteProperty(display, window, OpacityAtom());
            XFlush(display);
        }
    }

    bool SetOpacity(uint8_t alpha) override {
        if (window == None || !layered)
            return false;
        // The compositing managers' scale: 0 transparent to 0xFFFFFFFF opaque.
        unsigned long opacity = alpha * 0x01010101ul;
        XChangeProperty(display, window, OpacityAtom(), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&opacity), 1);
        XFlush(display);
        return true;
    }

private:
    Atom OpacityAtom() const { return XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False); }

    void DescribeToWindowManager(int left, int top) {
        XStoreName(display, window, "Tavi OSD");
        XClassHint classHint{const_cast<char*>("pausewell"), const_cast<char*>("Pausewell")};
        XSetClassHint(display, window, &classHint);

        // Whose window it is, for tools that list windows by process: the process id, with the
        // machine it is valid on.
        long processId = getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&processId), 1);
        char hostName[HOST_NAME_MAX + 1] = {};
        char* hostNames[] = {hostName};
        XTextProperty machine{};
        if (gethostname(hostName, HOST_NAME_MAX) == 0 &&
            XStringListToTextProperty(hostNames, 1, &machine)) {
            std::unique_ptr<unsigned char, int (*)(void*)> text(machine.value, XFree);
            XSetWMClientMachine(display, window, &machine);
        }

        // The place asked for, and a fixed size.
        XSizeHints sizeHints{};
        sizeHints.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
        sizeHints.x = left;
        sizeHints.y = top;
        sizeHints.width = sizeHints.min_width = sizeHints.max_width = width;
        sizeHints.height = sizeHints.min_height = sizeHints.max_height = height;
        XSetWMNormalHints(display, window, &sizeHints);

        // The window never takes the keyboard focus.
        XWMHints wmHints{};
        wmHints.flags = InputHint | StateHint;
        wmHints.input = False;
        wmHints.initial_state = NormalState;
        XSetWMHints(display, window, &wmHints);

        // A close request arrives as a message instead of ending the program's X connection.
        deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &deleteWindowAtom, 1);

        Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                        XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);

        // A tool window: above the others, on every workspace, in no task list.
        Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                         XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(states),
                        std::size(states));
        long allDesktops = 0xFFFFFFFF;
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&allDesktops), 1);

        // Motif hints with decorations (flag 2) set to none: no title bar, no border.
        long motifHints[5] = {2, 0, 0, 0, 0};
        Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motifHints), 5);
    }

    static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11OsdWindow*>(data);
        auto* event = static_cast<XEvent*>(xevent);
        if (self->window == None || event->xany.display != self->display ||
            event->xany.window != self->window)
            return GDK_FILTER_CONTINUE;
        self->Handle(*event);
        return GDK_FILTER_REMOVE;
    }

    void Handle(const XEvent& event) {
        switch (event.type) {
        case Expose:
            // One paint for a run of exposures.
            if (event.xexpose.count == 0)
                Paint();
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1)
                StartDrag(event.xbutton);
            break;
        case MotionNotify:
            if (dragging)
                XMoveWindow(display, window, event.xmotion.x_root - dragOffsetX,
                            event.xmotion.y_root - dragOffsetY);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                dragging = false;
            break;
        case ClientMessage:
            if (event.xclient.format == 32 &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindowAtom) {
                // The default answer to a close request: the window goes, the owner is not told.
                XDestroyWindow(display, window);
                window = None;
            }
            break;
        default:
            break;
        }
        XFlush(display);
    }

    void StartDrag(const XButtonEvent& press) {
        if (WindowManagerCanMove(display, root)) {
            // The window manager moves the window while the button is held; it needs the
            // pointer grab that the press gave this window.
            XUngrabPointer(display, press.time);
            XEvent message{};
            message.xclient.type = ClientMessage;
            message.xclient.window = window;
            message.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
            message.xclient.format = 32;
            message.xclient.data.l[0] = press.x_root;
            message.xclient.data.l[1] = press.y_root;
            message.xclient.data.l[2] = kMoveResizeMove;
            message.xclient.data.l[3] = Button1;
            message.xclient.data.l[4] = kSourceApplication;
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &message);
            return;
        }
        // Without one the window follows the pointer itself, under the press's implicit grab.
        dragging = true;
        dragOffsetX = press.x;
        dragOffsetY = press.y;
    }

    // The size of the text in the timer's font, the widest digit standing for every digit.
    PixelSize TextSize(std::string text) const {
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cairo = cairo_create(scratch);
        int widestDigit = 0;
        char widest = '0';
        for (char digit = '0'; digit <= '9'; ++digit) {
            PangoLayout* layout = NewTextLayout(cairo, font, resolution, std::string(1, digit));
            int digitWidth = 0;
            pango_layout_get_pixel_size(layout, &digitWidth, nullptr);
            g_object_unref(layout);
            if (digitWidth > widestDigit) {
                widestDigit = digitWidth;
                widest = digit;
            }
        }
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }, widest);
        PangoLayout* layout = NewTextLayout(cairo, font, resolution, text);
        PixelSize size;
        pango_layout_get_pixel_size(layout, &size.x, &size.y);
        g_object_unref(layout);
        cairo_destroy(cairo);
        cairo_surface_destroy(scratch);
        return size;
    }

    // Draws the whole window in memory and puts it on the screen at once. (Drawn by cairo on the
    // X server, it would leave cairo a record of the display that lasts as long as the process.)
    void Paint() {
        OsdLook look = paint();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cairo = cairo_create(surface);
        const auto setColour = [cairo](uint32_t colour) {
            cairo_set_source_rgb(cairo, (colour & 0xFFu) / 255.0, ((colour >> 8) & 0xFFu) / 255.0,
                                 ((colour >> 16) & 0xFFu) / 255.0);
        };
        setColour(look.backgroundColour);
        cairo_paint(cairo);
        setColour(look.textColour);
        cairo_set_line_width(cairo, frameWidth);
        cairo_rectangle(cairo, frameWidth / 2.0, frameWidth / 2.0, width - frameWidth,
                        height - frameWidth);
        cairo_stroke(cairo);
        PangoLayout* layout = NewTextLayout(cairo, font, resolution, look.text);
        int textWidth = 0;
        int textHeight = 0;
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        cairo_move_to(cairo, (width - textWidth) / 2, (height - textHeight) / 2);
        pango_cairo_show_layout(cairo, layout);
        g_object_unref(layout);
        cairo_destroy(cairo);
        cairo_surface_flush(surface);

        // Pixel by pixel into the screen's own format, whatever its depth.
        Visual* visual = DefaultVisual(display, screen);
        XImage* image = XCreateImage(
            display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
            nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image != nullptr) {
            image->data = static_cast<char*>(
                std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
            const unsigned char* rows = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; y < height && image->data != nullptr; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t rgb = 0;
                    std::memcpy(&rgb, rows + y * stride + 4 * x, sizeof rgb); // 0x00RRGGBB
                    const uint32_t colourRef =
                        ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
                    XPutPixel(image, x, y, PixelOf(visual, colourRef));
                }
            if (image->data != nullptr) {
                GC gc = XCreateGC(display, window, 0, nullptr);
                XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
                XFreeGC(display, gc);
            }
            XDestroyImage(image); // its data with it
        }
        cairo_surface_destroy(surface);
    }

    Display* display;
    int screen;
    Window root;
    Window window = None; // None once a close request has destroyed it
    int width = 0;        // device pixels
    int height = 0;
    OsdPaintSource paint;
    PangoFontDescription* font;
    double resolution = 96.0; // of the text, in device pixels
    int frameWidth = 1;
    Atom deleteWindowAtom = None;
    bool layered = false;
    bool dragging = false;
    int dragOffsetX = 0;
    int dragOffsetY = 0;
};

bool SetWindowOpacity(OsdWindow& window, uint8_t alpha) {
    return window.SetOpacity(alpha);
}

} // namespace

std::unique_ptr<OsdWindow> CreateOsdWindow(void*, int left, int top, int width, int height,
                                           OsdPaintSource paint) {
    Display* display = ToolkitDisplay();
    if (display == nullptr)
        return nullptr;
    return std::make_unique<X11OsdWindow>(display, left, top, width, height, paint);
}

SetLayeredWindowAttributesFn FindSetLayeredWindowAttributes() {
    // The opacity is a window property, which a compositing manager honours.
    return ToolkitDisplay() != nullptr ? &SetWindowOpacity : nullptr;
}

ScreenSize GetScreenSize() {
    Display* display = ToolkitDisplay();
    if (display == nullptr)
        return {};
    // The primary monitor's right and bottom edges, in the X screen's pixels.
    GdkDisplay* gdkDisplay = gdk_x11_lookup_xdisplay(display);
    GdkMonitor* monitor =
        gdkDisplay != nullptr ? gdk_display_get_primary_monitor(gdkDisplay) : nullptr;
    if (monitor == nullptr && gdkDisplay != nullptr)
        monitor = gdk_display_get_monitor(gdkDisplay, 0);
    if (monitor == nullptr) {
        int screen = DefaultScreen(display);
        return ScreenSize{DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // In the timer's pixels at 96 DPI, from the X screen's.
    const DesktopScale scale = CurrentDesktopScale();
    const double toDesigned = scale.windowScale / scale.Factor();
    return ScreenSize{static_cast<int>(std::lround((area.x + area.width) * toDesigned)),
                      static_cast<int>(std::lround((area.y + area.height) * toDesigned))};
}

} // namespace platform
