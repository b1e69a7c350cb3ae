/*
 * Starts the real program inside a test's Wayland desktop and looks at its X11 windows as another
 * client. The constructor writes the settings into a scratch folder, then builds one command line
 * that sets the environment and starts the program, whose output goes to a file in that folder.
 * The window lookups by title share one recursive walk of the window tree and answer for the
 * moment they are made; the polling loop is what waits. Windows can vanish between two requests,
 * so these lookups ignore X errors.
 */
#include "ProgramInDesktop.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The X11 headers last: their macros clash with names in the others.
#include "support/XWindowPixels.h"

namespace test_support {

// Looks at the condition before the deadline, so it is tested at least once even with no patience.
// With one second the looks come at about 0, 250, 500, 750 and 1000 ms, each after a run of
// `during`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds patience,
               const std::function<void()>& during) {
    auto deadline = Clock::now() + patience;
    for (;;) {
        if (during)
            during();
        if (condition())
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

ProgramInDesktop::ProgramInDesktop(const WaylandDesktop& desktop, const std::string& busAddress,
                                   const std::string& settings) {
    scratch = MakeScratchFolder("pausewell-program-XXXXXX");
    std::filesystem::create_directories(scratch + "/config/pausewell");
    std::ofstream(scratch + "/config/pausewell/settings.ini", std::ios::binary) << settings;
    // The shell takes the output path as $0 and the rest, from "env" on, as "$@". Thanks to exec
    // the program ends up in the shell's own process, so a signal to that pid reaches it.
    Strings command{"/bin/sh", "-c", "exec \"$@\" >\"$0\" 2>&1", scratch + "/output", "env"};
    // Only the desktop's session: nothing of the test run's own.
    for (const char* unset : {"XDG_SESSION_TYPE", "XAUTHORITY", "GDK_BACKEND"})
        command.insert(command.end(), {"-u", unset});
    command.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    command.push_back("XDG_CONFIG_HOME=" + scratch + "/config");
    command.push_back("NO_AT_BRIDGE=1");
    // None of the machine's settings (GNOME's do-not-disturb would hold the rests back).
    command.push_back("GSETTINGS_BACKEND=memory");
    command.push_back("LD_PRELOAD=" PAUSEWELL_FAST_CLOCK);
    command.push_back("PAUSEWELL_FAST_BOOT_CLOCK=1");
    // In a sanitizer build the preloaded library comes before the sanitizer's runtime.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Added last, since a later option overrides an earlier one: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    command.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                      ":verify_asan_link_order=0");
    for (const std::string& variable : desktop.ClientEnvironment())
        command.push_back(variable);
    // Must follow every assignment: env runs the first argument that holds no "=".
    command.push_back(PAUSEWELL_PROGRAM);
    process = std::make_unique<ChildProcess>(command);
}

ProgramInDesktop::~ProgramInDesktop() {
    // Goes before the folder, which holds the program's settings and output.
    process.reset();
    std::filesystem::remove_all(scratch);
}

std::optional<int> ProgramInDesktop::Terminate() {
    kill(process->Pid(), SIGTERM);
    return WaitForExit(std::chrono::seconds(30));
}

std::optional<int> ProgramInDesktop::WaitForExit(std::chrono::seconds patience) {
    return process->WaitForExit(Clock::now() + patience);
}

std::string ProgramInDesktop::Output() const {
    std::ifstream file(scratch + "/output");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

XWaylandClient::XWaylandClient(const std::string& name) : display(XOpenDisplay(name.c_str())) {
    if (display == nullptr)
        throw std::runtime_error("cannot open the display " + name);
}

XWaylandClient::~XWaylandClient() {
    XCloseDisplay(display);
}

namespace {

// Visits each window before its own children, but not the starting parent. A failed query ends
// only that branch. Callers hold an IgnoredXErrors, because Xlib's default handler would end the
// test process.
template <typename Visit> void VisitWindows(Display* display, Window parent, Visit visit) {
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        visit(children[i]);
        VisitWindows(display, children[i], visit);
    }
    if (children != nullptr)
        XFree(children);
}

std::string Title(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

} // namespace

XWindow XWaylandClient::WindowNamed(const std::string& title) const {
    IgnoredXErrors ignored(display);
    Window found = None;
    VisitWindows(display, DefaultRootWindow(display), [&](Window window) {
        if (found == None && Title(display, window) == title)
            found = window;
    });
    return found;
}

bool XWaylandClient::IsOnScreen(XWindow window) const {
    IgnoredXErrors ignored(display);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

std::string XWaylandClient::Pixels(XWindow window) const {
    return WindowPixels(display, window);
}

void XWaylandClient::RequestClose(XWindow window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Gives a line such as "A" "B" (hidden), leaving out windows without a title.
std::string XWaylandClient::Titles() const {
    IgnoredXErrors ignored(display);
    std::string titles;
    VisitWindows(display, DefaultRootWindow(display), [&](Window window) {
        std::string title = Title(display, window);
        if (!title.empty())
            titles += "\"" + title + "\"" + (IsOnScreen(window) ? " " : " (hidden) ");
    });
    return titles;
}

} // namespace test_support
