// The on-screen timer's X11 window on a server of the test's own, without and with a window
// manager, read back from the server and driven with synthetic input.
// GoogleTest comes before the X11 headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "myOSD.h"
#include "PrivateDisplay.h"

#include <climits>
#include <memory>
#include <optional>
#include <unistd.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>

namespace {

// The private server is started at this size, and the position test derives its expectation from
// it, so the margins hold for another size without editing the tests.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// FindWindow compares the whole name with this, so the helper window named "work" in the focus
// test is never taken for the timer.
constexpr char kWindowName[] = "Tavi OSD";

// Coordinates are the root window's, with y growing downwards.
struct Point {
    int x;
    int y;
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

// It stands in the namespace of Point so that GoogleTest finds it by argument-dependent lookup and
// prints coordinates in a failure instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Point& point) {
    return out << "(" << point.x << "," << point.y << ")";
}

// The window's pixels as 0xRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    // Stored row after row: in a picture 100 wide, the pixel at (2,2) has index 2 * 100 + 2 = 202.
    std::vector<unsigned long> pixels;
    // A value no 24-bit pixel has outside the picture (which is empty while the window is not
    // on the screen).
    unsigned long At(int x, int y) const {
        // An empty picture has width 0, so this stops every coordinate before the vector is
        // touched, and a caller that polls for a colour just sees no match yet.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return ~0ul;
        return pixels[static_cast<size_t>(y * width + x)];
    }
    // Two empty captures compare equal, so the tests wait for a painted background before they
    // keep a picture to compare with.
    bool operator==(const Picture& other) const { return pixels == other.pixels; }
};

// Each test runs once per value; GetParam() tells it which one it is in.
enum class WindowManager { Absent, Openbox };

class OsdWindowTest : public ::testing::TestWithParam<WindowManager> {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can use client
    // without checking it. TearDown still runs after that.
    void SetUp() override {
        display = std::make_unique<PrivateDisplay>(GetParam() == WindowManager::Openbox,
                                                   kScreenWidth, kScreenHeight);
        ASSERT_TRUE(display->ok) << "no private X server"
                                 << (WithWindowManager() ? " or openbox" : "");
        client = display->Client();
    }

    void TearDown() override {
        // The timer's window lives on the private server, so the timer has to go while that server
        // is still there.
        osd.reset();
        display.reset();
    }

    bool WithWindowManager() const { return GetParam() == WindowManager::Openbox; }

    // A new timer, shown and painted; its X window, or None.
    Window ShowTimer() {
        // The new timer is constructed before the assignment destroys the old one, so for a moment
        // both exist. A test that needs the first one gone resets osd before it calls this.
        osd = std::make_unique<TimerOSD>(nullptr);
        osd->Show(true);
        Window window = None;
        // The lambda stores the window it found in the outer variable, so None comes back when no
        // window of that name turned up before the wait ended.
        display->WaitUntil([&] {
            window = FindWindow(display->Root());
            return window != None && IsMapped(window);
        });
        return window;
    }

    // Searches depth first, because a window manager may put the timer inside a frame window of
    // its own, and then it is no direct child of the root. None means no match below the parent or
    // a failed query.
    Window FindWindow(Window parent) const {
        Window root = None, parentOfParent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(client, parent, &root, &parentOfParent, &children, &count))
            return None;
        Window found = None;
        for (unsigned i = 0; i < count && found == None; ++i) {
            char* name = nullptr;
            // Xlib hands the name over to the caller, so it is freed whether or not it matched. A
            // window without a name is passed over, but its children are still searched.
            if (XFetchName(client, children[i], &name) && name != nullptr) {
                if (std::string(name) == kWindowName)
                    found = children[i];
                XFree(name);
            }
            if (found == None)
                found = FindWindow(children[i]);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // IsViewable also requires every ancestor to be mapped, so a timer inside a frame that is not
    // on the screen yet doesn't count.
    bool IsMapped(Window window) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(client, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // The window's own x and y are relative to its parent, which may be a window manager's frame.
    // Translating its corner (0,0) to the root gives screen coordinates in both setups.
    Point Position(Window window) const {
        Point point{0, 0};
        Window child = None;
        XTranslateCoordinates(client, window, display->Root(), 0, 0, &point.x, &point.y, &child);
        return point;
    }

    // The size is asked from the server each time, so the picture covers the window as it is now.
    // When the server gives no image the result is the empty picture, which lets callers poll.
    Picture Capture(Window window) const {
        Picture picture;
        XWindowAttributes attributes{};
        XGetWindowAttributes(client, window, &attributes);
        XImage* image = XGetImage(client, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return picture;
        picture.width = attributes.width;
        picture.height = attributes.height;
        // Rows form the outer loop to match the index that At() computes. The mask drops whatever
        // lies above the 24 colour bits, so 0xFF0A78F0 becomes 0x0A78F0.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFFul);
        XDestroyImage(image);
        return picture;
    }

    // Waits until the window's corner pixel inside the frame has the colour.
    bool WaitForBackground(Window window, unsigned long rgb) {
        return display->WaitUntil([&] { return Capture(window).At(2, 2) == rgb; });
    }

    // A missing property is no failure to Xlib: the call succeeds with a count of 0, which leaves
    // the result empty.
    std::optional<unsigned long> Opacity(Window window) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        // Xlib returns format 32 data as an array of longs, 8 bytes each on 64-bit Linux. The
        // value is therefore read as an unsigned long and masked to the 32 bits that belong to the
        // property.
        if (XGetWindowProperty(client, window, XInternAtom(client, "_NET_WM_WINDOW_OPACITY", False),
                               0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                               &data) == Success &&
            count == 1)
            value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
        // Xlib may allocate a buffer even for an empty property, so the pointer decides about
        // freeing, not the count.
        if (data != nullptr)
            XFree(data);
        return value;
    }

    // XTest input passes through the server like a real device's, so grabs and the window manager
    // see it. XSync only ensures that the server has processed it; the timer's own reaction still
    // needs Pump or WaitUntil.
    void MovePointer(Point to) {
        XTestFakeMotionEvent(client, DefaultScreen(client), to.x, to.y, CurrentTime);
        XSync(client, False);
    }

    void Button(bool pressed) {
        XTestFakeButtonEvent(client, 1, pressed ? True : False, CurrentTime);
        XSync(client, False);
    }

    // Reads up to 32 state atoms and looks for this one among them; a window without the property
    // gives false.
    bool DemandsAttention(Window window) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        Atom attention = XInternAtom(client, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
        bool found = false;
        if (XGetWindowProperty(client, window, XInternAtom(client, "_NET_WM_STATE", False), 0, 32,
                               False, XA_ATOM, &type, &format, &count, &remaining,
                               &data) == Success)
            for (unsigned long i = 0; i < count; ++i)
                found |= reinterpret_cast<unsigned long*>(data)[i] == attention;
        if (data != nullptr)
            XFree(data);
        return found;
    }

    // Returns once the window manager has handled every request made before the call: it
    // answers a state change of the given window after all of them.
    // Whether no client holds the pointer grabbed, such as a window manager's move.
    bool PointerIsFree() {
        // The server refuses the grab while another client holds the pointer, so trying it is the
        // test.
        int status = XGrabPointer(client, display->Root(), False, ButtonReleaseMask, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
        if (status != GrabSuccess)
            return false;
        // The grab has to be gone from the server before the next synthetic input, which would
        // otherwise be reported to this client and not to the window under the pointer.
        XUngrabPointer(client, CurrentTime);
        XSync(client, False);
        return true;
    }

    // Toggling guarantees a visible change whatever the state was, and the wait ends at that
    // change. It leaves the state flipped, and it needs a running window manager: with none,
    // nobody answers and the assertion fails.
    void SyncWithWindowManager(Window managed) {
        bool before = DemandsAttention(managed);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = managed;
        message.xclient.message_type = XInternAtom(client, "_NET_WM_STATE", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = 2; // toggle
        message.xclient.data.l[1] =
            static_cast<long>(XInternAtom(client, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
        // The source indication: 2 stands for a pager or similar tool acting for the user.
        message.xclient.data.l[3] = 2;
        // The message goes to the root with these masks because a window manager selects
        // substructure redirection there; that is how it receives requests about other clients'
        // windows.
        XSendEvent(client, display->Root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
        ASSERT_TRUE(display->WaitUntil([&] { return DemandsAttention(managed) != before; }));
    }

    // Declared before osd, so that destruction in reverse order would also end the timer first.
    std::unique_ptr<PrivateDisplay> display;
    Display* client = nullptr;
    std::unique_ptr<TimerOSD> osd;
};

TEST_P(OsdWindowTest, StandsFiftyPixelsInFromTheBottomRightCornerAt100By30) {
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    XWindowAttributes attributes{};
    XGetWindowAttributes(client, window, &attributes);
    EXPECT_EQ(attributes.width, 100);
    EXPECT_EQ(attributes.height, 30);
    // A window manager may put a border of its own around the window.
    Point position = Position(window);
    // The 150 is the width of 100 plus the margin of 50, which puts the left edge at 650; in the
    // next check 80 is 30 plus 50, which puts the top edge at 520.
    EXPECT_NEAR(position.x, kScreenWidth - 150, WithWindowManager() ? 1 : 0);
    EXPECT_NEAR(position.y, kScreenHeight - 80, WithWindowManager() ? 1 : 0);
}

// Like a tool window, the timer shows whichever workspace the user turns to.
TEST_P(OsdWindowTest, StaysOnTheScreenOnEveryWorkspace) {
    if (!WithWindowManager())
        GTEST_SKIP() << "workspaces come with a window manager";
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    const Atom currentDesktop = XInternAtom(client, "_NET_CURRENT_DESKTOP", False);
    // Gives the workspace number the window manager publishes on the root, or -1 when there is
    // none, which equals no workspace asked for below.
    const auto desktopShown = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long shown = -1;
        if (XGetWindowProperty(client, display->Root(), currentDesktop, 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &remaining, &data) == Success &&
            count == 1)
            shown = *reinterpret_cast<long*>(data);
        if (data != nullptr)
            XFree(data);
        return shown;
    };
    // Both workspaces are visited, so whichever one the timer was first shown on, one of the
    // checks is made on another.
    for (long desktop : {1L, 0L}) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = display->Root();
        message.xclient.message_type = currentDesktop;
        message.xclient.format = 32;
        message.xclient.data.l[0] = desktop;
        XSendEvent(client, display->Root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
        ASSERT_TRUE(display->WaitUntil([&] { return desktopShown() == desktop; }));
        XWindowAttributes attributes{};
        XGetWindowAttributes(client, window, &attributes);
        EXPECT_EQ(attributes.map_state, IsViewable) << "on workspace " << desktop;
    }
}

// Tools that list windows by process (a task manager, xkill, a window switcher) can tell whose
// the timer is.
TEST_P(OsdWindowTest, NamesItsProcessAndMachine) {
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long processId = 0;
    if (XGetWindowProperty(client, window, XInternAtom(client, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        count == 1)
        processId = *reinterpret_cast<long*>(data);
    if (data != nullptr)
        XFree(data);
    // The timer was created inside the test program, so its process is this one.
    EXPECT_EQ(processId, getpid());

    // The extra zeroed byte keeps the name terminated even when it fills HOST_NAME_MAX characters.
    char hostName[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(hostName, HOST_NAME_MAX), 0);
    XTextProperty machine{};
    ASSERT_TRUE(XGetWMClientMachine(client, window, &machine)) << "no WM_CLIENT_MACHINE";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), hostName);
    XFree(machine.value);
}

TEST_P(OsdWindowTest, PaintsBackgroundFrameAndCentredTextInTheChosenColours) {
    // ShowTimer is not used here, since the text and colours have to be set before the window is
    // first shown.
    osd = std::make_unique<TimerOSD>(nullptr);
    osd->SetText("1:23:45");
    // Colours are given as 0x00BBGGRR while pixels read back as 0xRRGGBB, so 0x003C1EC8 is
    // expected as 0xC81E3C. Index 0 is the text and frame, index 1 the background.
    osd->SetColor(0x003C1EC8, 0); // red 200, green 30, blue 60
    osd->SetColor(0x00F0780A, 1); // red 10, green 120, blue 240
    osd->Show(true);
    Window window = None;
    ASSERT_TRUE(display->WaitUntil([&] { return (window = FindWindow(display->Root())) != None; }));
    // The window can be found before it is painted, so the capture waits for the background
    // colour.
    ASSERT_TRUE(WaitForBackground(window, 0x0A78F0));
    const unsigned long text = 0xC81E3C;
    const unsigned long background = 0x0A78F0;
    Picture picture = Capture(window);

    // The window is 100 by 30, so its outermost columns are 0 and 99 and its outermost rows 0 and
    // 29.
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(picture.At(x, 0), text) << "top frame at " << x;
        EXPECT_EQ(picture.At(x, 29), text) << "bottom frame at " << x;
    }
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(picture.At(0, y), text) << "left frame at " << y;
        EXPECT_EQ(picture.At(99, y), text) << "right frame at " << y;
    }
    // Inside the frame: background, and the text in one centred line, its glyphs in the text
    // colour, smoothed into the background at their edges.
    int left = 100, right = -1, top = 30, bottom = -1;
    bool inTextColour = false;
    for (int y = 1; y < 29; ++y)
        for (int x = 1; x < 99; ++x) {
            unsigned long pixel = picture.At(x, y);
            inTextColour = inTextColour || pixel == text;
            // Every pixel that isn't plain background widens the box, smoothed edges included. If
            // there is none, left stays 100 and right stays -1, and the assertion after the loops
            // fails.
            if (pixel != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, left) << "no text painted";
    EXPECT_TRUE(inTextColour);
    EXPECT_GT(right - left, 30) << "the text is one line of seven characters";
    EXPECT_LT(bottom - top, 15) << "the text is one line";
    // Compares the gap on the left with the one on the right: a text from column 20 to 79 has 20
    // on both sides. Three pixels of difference are allowed for the shapes of the glyphs.
    EXPECT_NEAR(left, 99 - right, 3);
    EXPECT_NEAR(top, 29 - bottom, 3);
}

TEST_P(OsdWindowTest, NewTextShowsAtTheNextRepaintOnly) {
    // The colour outlives this temporary timer and is taken up by the next one. It gives the test
    // a known blue, 0x0000FF as a pixel, to wait for.
    TimerOSD(nullptr).SetColor(0x00FF0000, 1);
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    ASSERT_TRUE(WaitForBackground(window, 0x0000FF));
    Picture initial = Capture(window);

    osd->SetText("1:23:45");
    // Gives a repaint the chance to happen, so an unchanged picture shows that SetText alone asks
    // for none.
    display->Pump();
    EXPECT_EQ(Capture(window), initial);

    osd->Update();
    EXPECT_TRUE(display->WaitUntil([&] { return !(Capture(window) == initial); }));
}

TEST_P(OsdWindowTest, SecondTimerKeepsTheColoursLastSetAndStartsAtZero) {
    Window first = ShowTimer();
    ASSERT_NE(first, None);
    osd->SetColor(0x00808000, 1); // teal background
    osd->SetColor(0x00FFFFFF, 0); // white text
    osd->SetText("1:23:45");
    osd->Update();
    ASSERT_TRUE(WaitForBackground(first, 0x008080));
    Picture firstPicture = Capture(first);
    // With the first timer still there, FindWindow could return its window in place of the second
    // one's.
    osd.reset();

    Window second = ShowTimer();
    ASSERT_NE(second, None);
    ASSERT_TRUE(WaitForBackground(second, 0x008080));
    Picture fresh = Capture(second);
    EXPECT_EQ(fresh.At(0, 0), 0xFFFFFFul);
    // Both pictures have the same colours, so the difference lies in the text: the new timer did
    // not take over 1:23:45.
    EXPECT_FALSE(fresh == firstPicture);

    // Setting zero explicitly changes no pixel, which proves that the new timer was already
    // showing it.
    osd->SetText("0:00:00");
    osd->Update();
    display->Pump();
    EXPECT_EQ(Capture(second), fresh);
}

TEST_P(OsdWindowTest, OpacityPropertyFollowsTheTransparencyLevel) {
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    // A timer that was never made see-through carries no opacity property at all.
    EXPECT_EQ(Opacity(window), std::nullopt);
    ASSERT_TRUE(osd->EnableTransparency(true));
    struct Level {
        short percent;
        unsigned long alpha;
    };
    // The expected alpha is percent * 255 / 100 rounded down: 2 gives 5.1 and so 5, 70 gives 178.5
    // and so 178. Levels above 100 count as 100, so 150 gives 255.
    for (Level level : {Level{0, 0}, Level{2, 5}, Level{50, 127}, Level{70, 178}, Level{100, 255},
                        Level{150, 255}}) {
        EXPECT_TRUE(osd->SetTransparency(level.percent));
        display->Pump();
        // The property spans 32 bits, so the alpha byte is repeated in all four: 127 becomes
        // 0x7F7F7F7F, and 255 becomes 0xFFFFFFFF, fully opaque.
        EXPECT_EQ(Opacity(window), level.alpha * 0x01010101ul) << "level " << level.percent;
    }

    EXPECT_TRUE(osd->EnableTransparency(false));
    display->Pump();
    EXPECT_EQ(Opacity(window), std::nullopt);
    // Without the see-through mode a level has no effect; turning it on again needs a new one.
    EXPECT_TRUE(osd->SetTransparency(50));
    EXPECT_TRUE(osd->EnableTransparency(true));
    display->Pump();
    EXPECT_EQ(Opacity(window), std::nullopt);
    osd->SetTransparency(70);
    display->Pump();
    EXPECT_EQ(Opacity(window), 178 * 0x01010101ul);
}

TEST_P(OsdWindowTest, DragWithTheLeftButtonMovesTheWindow) {
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    Point start = Position(window);
    // The grip lies inside the window, and the window must move by as much as the pointer does.
    // From (650,520), the grip is (680,535), the target (380,335) and the expected corner
    // (350,320).
    Point grip{start.x + 30, start.y + 15};
    Point target{grip.x - 300, grip.y - 200};
    Point expected{start.x - 300, start.y - 200};

    MovePointer(grip);
    Button(true);
    display->Pump();
    // A window manager takes the move over in its own time; moves made before it has are lost,
    // so the pointer is moved to and fro beside the target until the window follows.
    for (int step = 0; step < 100 && Position(window).x > start.x - 250; ++step) {
        // The x alternates between the target and one pixel beside it, because a pointer sent to
        // where it already is causes no motion event. The loop ends once the window has covered
        // 250 of the 300 pixels, or after 100 steps.
        MovePointer(Point{target.x + step % 2, target.y});
        display->Pump();
        if (WithWindowManager())
            usleep(5000);
    }
    // The loop may have stopped one pixel beside the target, so the exact place is set before the
    // position is compared.
    MovePointer(target);
    EXPECT_TRUE(display->WaitUntil([&] { return Position(window) == expected; }))
        << "at " << Position(window) << ", expected " << expected;
    Button(false);
    display->Pump();
    // A user's next move comes after the release has been seen. A window manager that merges
    // queued motion could otherwise take a move made in the same instant for part of the drag.
    EXPECT_TRUE(display->WaitUntil([&] { return PointerIsFree(); }));
    MovePointer(Point{target.x + 40, target.y + 40});
    display->Pump();
    // Lets the window manager deal with the last motion first; without this, a window that still
    // followed could go unnoticed.
    if (WithWindowManager())
        SyncWithWindowManager(window);
    EXPECT_EQ(Position(window), expected) << "the window follows no pointer after the release";
}

TEST_P(OsdWindowTest, ClickLeavesTheFocusAndThePlaceAsTheyWere) {
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    Point start = Position(window);

    // The window the user works in.
    Window work = XCreateSimpleWindow(client, display->Root(), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(client, work, "work");
    XMapWindow(client, work);
    // The X server rejects setting the focus to a window that isn't viewable, so the mapping has
    // to be complete first.
    ASSERT_TRUE(display->WaitUntil([&] { return IsMapped(work); }));
    XSetInputFocus(client, work, RevertToParent, CurrentTime);
    Window focus = None;
    int revert = 0;
    // A window manager may assign the focus itself when a window appears, so the test starts only
    // once the focus is really on the work window.
    ASSERT_TRUE(display->WaitUntil([&] {
        XGetInputFocus(client, &focus, &revert);
        return focus == work;
    }));

    MovePointer(Point{start.x + 50, start.y + 15});
    Button(true);
    display->Pump();
    Button(false);
    display->Pump();
    // A focus change or move by the window manager would come with a delay, so its handling of the
    // click is awaited before anything is compared.
    if (WithWindowManager())
        SyncWithWindowManager(window);

    XGetInputFocus(client, &focus, &revert);
    EXPECT_EQ(focus, work);
    EXPECT_EQ(Position(window), start);
}

TEST_P(OsdWindowTest, CloseRequestRemovesTheWindowAndLaterCallsAreHarmless) {
    Window window = ShowTimer();
    ASSERT_NE(window, None);
    // Selected before the close request is sent, since the server reports the destruction only to
    // clients that have asked for such events by then.
    XSelectInput(client, window, StructureNotifyMask);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.format = 32;
    message.xclient.window = window;
    if (WithWindowManager()) {
        // As a taskbar or pager asks: the window manager passes the request on.
        message.xclient.message_type = XInternAtom(client, "_NET_CLOSE_WINDOW", False);
        message.xclient.data.l[1] = 2;
        XSendEvent(client, display->Root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
    } else {
        message.xclient.message_type = XInternAtom(client, "WM_PROTOCOLS", False);
        message.xclient.data.l[0] =
            static_cast<long>(XInternAtom(client, "WM_DELETE_WINDOW", False));
        message.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the message to the client that created the
        // window, here the timer's own connection.
        XSendEvent(client, window, False, NoEventMask, &message);
    }
    XEvent event{};
    EXPECT_TRUE(display->WaitUntil(
        [&] { return XCheckTypedWindowEvent(client, window, DestroyNotify, &event) == True; }));

    // The window is destroyed but the TimerOSD object is still alive, so each of these calls runs
    // on a timer without a window, and none may bring one back.
    osd->SetText("0:12:34");
    osd->SetColor(0x00000000, 1);
    osd->Show(false);
    osd->Show(true);
    EXPECT_TRUE(osd->EnableTransparency(true));
    EXPECT_TRUE(osd->SetTransparency(50));
    osd->Update();
    display->Pump();
    EXPECT_EQ(FindWindow(display->Root()), None);

    // The program and its X connection live on: a new timer shows.
    osd.reset();
    EXPECT_NE(ShowTimer(), None);
}

INSTANTIATE_TEST_SUITE_P(, OsdWindowTest,
                         ::testing::Values(WindowManager::Absent, WindowManager::Openbox),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             // GoogleTest appends this to each test's name, so it has to be unique
                             // per value and made of letters, digits or underscores.
                             return info.param == WindowManager::Absent ? "WithoutWindowManager"
                                                                        : "UnderOpenbox";
                         });

} // namespace
