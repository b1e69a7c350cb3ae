#include "platform/Platform.h"
#include "platform/linux/Bus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/Wayland.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <pthread.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
thread_local uint32_t lastError = 0;

std::function<void()> quitAction;

gboolean OnQuitSignal(gpointer) {
    if (!quitAction)
        return G_SOURCE_CONTINUE;
    // An open message box runs a loop of its own that would keep the program alive: answer it.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(windows);
    quitAction();
    return G_SOURCE_CONTINUE;
}
} // namespace

void SetLastError(uint32_t code) { lastError = code; }

void FinishPendingRequests() {
    constexpr int kCompositorGraceMs = 2000;
    if (GDBusConnection* bus = SharedSessionBus())
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    FinishCompositorJobs(kCompositorGraceMs);
}

void RunFromMainLoop(std::function<void()> action) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(action)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

uint32_t GetLastError() { return lastError; }

namespace {
// GTK's default theme draws the marks of checked boxes from SVG pictures when it can, which
// loads the SVG library and its XML parser (about 8 MiB) for four small marks. The theme carries
// the same marks as PNG pictures for systems without that library: use those.
const char kPngMarks[] =
    "check:checked { -gtk-icon-source: -gtk-recolor(url('resource:///org/gtk/libgtk/theme/"
    "Adwaita/assets/check-symbolic.symbolic.png')); }\n"
    "check:indeterminate, radio:indeterminate { -gtk-icon-source: -gtk-recolor(url('resource:///"
    "org/gtk/libgtk/theme/Adwaita/assets/dash-symbolic.symbolic.png')); }\n"
    "radio:checked { -gtk-icon-source: -gtk-recolor(url('resource:///org/gtk/libgtk/theme/"
    "Adwaita/assets/bullet-symbolic.symbolic.png')); }\n";

void UsePngMarks(GdkScreen* screen) {
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_for_screen(screen), "gtk-theme-name", &theme, nullptr);
    bool defaultTheme = theme != nullptr && g_str_has_prefix(theme, "Adwaita");
    g_free(theme);
    if (!defaultTheme)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, kPngMarks, -1, nullptr))
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void OnDisplayOpened(GdkDisplayManager*, GdkDisplay* display, gpointer) {
    // GDK ends the process on an X error that nobody traps. Windows of other programs can go at
    // any moment (a notification area that quits while our icon is docked in it), and a request
    // that names one then fails: such errors must not end the program, so one trap stays open.
    if (GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_error_trap_push(display);
    UsePngMarks(gdk_display_get_default_screen(display));
}
} // namespace

void PrepareToolkit() {
    // In a Wayland session the program runs through XWayland: grabs, DPMS and the input stream
    // used elsewhere in this backend are X11 mechanisms.
    gdk_set_allowed_backends("x11");
    g_signal_connect(gdk_display_manager_get(), "display-opened", G_CALLBACK(OnDisplayOpened),
                     nullptr);
}

bool IsWaylandSession() {
    const char* waylandDisplay = g_getenv("WAYLAND_DISPLAY");
    return (waylandDisplay != nullptr && *waylandDisplay != '\0') ||
           g_strcmp0(g_getenv("XDG_SESSION_TYPE"), "wayland") == 0;
}

void WatchQuitSignals(std::function<void()> onQuit) {
    // GLib turns the signal into a main-loop event, so the action runs on the GUI thread.
    static bool watching = false;
    quitAction = std::move(onQuit);
    if (watching)
        return;
    watching = true;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signalNumber, OnQuitSignal, nullptr);
}

namespace {
std::function<void()> displayLossAction;
// Whether there is an action, for the other threads, which must not read it.
std::atomic<bool> actionOnLoss{false};
XIOErrorHandler toolkitIOErrorHandler = nullptr;
pthread_t guiThread;

// How long another thread that found its connection to the server broken (the input block's)
// gives the GUI thread, whose own connection broke with it, to carry out the action.
constexpr unsigned kActionGraceMs = 5000;

// Xlib calls this on whichever thread found the connection broken, and ends the process when
// it returns; the toolkit's own handler ends it at once. The action runs once, and only on the
// GUI thread, which owns the windows it reads.
int OnDisplayLost(Display* display) {
    static bool lost = false;
    if (!pthread_equal(pthread_self(), guiThread)) {
        if (actionOnLoss)
            std::this_thread::sleep_for(std::chrono::milliseconds(kActionGraceMs));
    } else if (!lost && displayLossAction) {
        lost = true;
        displayLossAction();
    }
    return toolkitIOErrorHandler != nullptr ? toolkitIOErrorHandler(display) : 0;
}
} // namespace

void WatchDisplayLoss(std::function<void()> onLoss) {
    actionOnLoss = static_cast<bool>(onLoss);
    displayLossAction = std::move(onLoss);
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    guiThread = pthread_self();
    toolkitIOErrorHandler = XSetIOErrorHandler(OnDisplayLost);
}

std::string ProgramFilePath() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// The version is built into the program file.
std::optional<std::string> ProgramFileVersion() { return std::string(PAUSEWELL_VERSION); }

void* GetInstanceHandle() { return nullptr; }

namespace {
// Time asleep that tests add to the system's own.
uint32_t addedTimeAsleep = 0;
} // namespace

uint32_t GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u +
                            static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds) + addedTimeAsleep;
}

uint32_t MillisecondsAsleep() {
    return GetTickCount() - static_cast<uint32_t>(MonotonicMilliseconds());
}

uint32_t SleptSince(uint32_t& asleepBefore) {
    constexpr int32_t kShortestSleepMs = 1000;
    const uint32_t asleep = MillisecondsAsleep();
    const auto slept = static_cast<int32_t>(asleep - asleepBefore);
    asleepBefore = asleep;
    return slept >= kShortestSleepMs ? static_cast<uint32_t>(slept) : 0;
}

void AddTimeAsleep(uint32_t milliseconds) {
    addedTimeAsleep += milliseconds;
}

int64_t MonotonicMilliseconds() {
    // The main loop's timers run on this clock, which stands still while the system is suspended.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {
// A timer on the real-time clock that never expires, set to be cancelled whenever that clock is
// set, as the kernel also does when the system wakes from a suspend: the main loop wakes once at
// each resume or setting of the clock, and never otherwise. Only a wake that follows time asleep
// is passed on: some systems set the clock every few seconds, and a tick taken up at each would
// keep a hidden window from ever resting.
class ResumeWatch {
public:
    explicit ResumeWatch(std::function<void()> action) : onResume(std::move(action)) {
        timer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        asleepBefore = MillisecondsAsleep();
        if (timer >= 0 && Arm())
            sourceId = g_unix_fd_add(timer, G_IO_IN, OnCancelled, this);
    }
    ResumeWatch(const ResumeWatch&) = delete;
    ResumeWatch& operator=(const ResumeWatch&) = delete;
    ~ResumeWatch() {
        if (sourceId != 0)
            g_source_remove(sourceId);
        if (timer >= 0)
            close(timer);
    }

private:
    bool Arm() {
        // A century ahead: far enough never to come, near enough for any clock's range.
        constexpr time_t kCenturySeconds = 100 * 365 * 24 * 3600LL;
        itimerspec never{};
        clock_gettime(CLOCK_REALTIME, &never.it_value);
        never.it_value.tv_sec += kCenturySeconds;
        // A timer cancelled before this call is armed all the same, and says so.
        return timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never,
                               nullptr) == 0 ||
               errno == ECANCELED;
    }

    static gboolean OnCancelled(gint, GIOCondition, gpointer data) {
        auto& watch = *static_cast<ResumeWatch*>(data);
        uint64_t expirations = 0;
        const bool readFailed = read(watch.timer, &expirations, sizeof expirations) < 0;
        if (readFailed && errno == EAGAIN)
            return G_SOURCE_CONTINUE;
        const bool cancelled = readFailed && errno == ECANCELED;
        // A sleep of less than a second cannot have delayed a planned wakeup by a tick's worth.
        const bool slept = SleptSince(watch.asleepBefore) > 0;
        // A timer that cannot be armed again would wake the loop at every turn.
        if (!watch.Arm()) {
            watch.sourceId = 0;
            return G_SOURCE_REMOVE;
        }
        if (!cancelled || !slept)
            return G_SOURCE_CONTINUE;
        // Input that came before the suspend is found now, while the time asleep is still new.
        ReportPendingInput();
        watch.onResume();
        return G_SOURCE_CONTINUE;
    }

    std::function<void()> onResume;
    int timer = -1;
    guint sourceId = 0;
    // MillisecondsAsleep() when the timer was last armed or found cancelled.
    uint32_t asleepBefore = 0;
};

std::unique_ptr<ResumeWatch> resumeWatch;
} // namespace

void WatchSystemResume(std::function<void()> onResume) {
    resumeWatch.reset();
    if (onResume)
        resumeWatch = std::make_unique<ResumeWatch>(std::move(onResume));
}

OsVersion QueryOsVersion() {
    // Transparency (through the compositor) and notifications exist on every current desktop.
    return OsVersion{true, 6};
}

} // namespace platform
