// A connection of this program's own to the Wayland compositor of the session (the program
// itself draws through XWayland), for the compositor's protocols that X has no word for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_proxy;
struct wl_registry;

namespace platform {

struct DisplayDisconnector {
    void operator()(wl_display* display) const;
};

struct ProxyDestroyer {
    void operator()(void* proxy) const;
};
// An object of the connection, let go on the client's side only: the compositor frees the
// rest with the connection.
template <typename T> using WaylandObject = std::unique_ptr<T, ProxyDestroyer>;

// How long the compositor may take to answer. A running one answers, but not always at once:
// KWin busy with a session's start was seen to take a seventh of a second, and a loaded machine
// at login takes longer.
constexpr int kWaylandAnswerTimeoutMs = 5000;

// Runs work that waits for the compositor (a connection opened for it, its round trips) on a
// thread of its own, so that the GUI thread never does: one job after another, in the order
// given, each on connections of its own. A job passes what it found to the GUI thread with
// RunFromMainLoop. The thread ends when no job is left.
void RunCompositorJob(std::function<void()> job);

// Waits until every job given so far has run, at most timeoutMs (at the end of the program, where
// a monitor switched back on must still reach the compositor); false when some are left.
bool FinishCompositorJobs(int timeoutMs);

class WaylandConnection {
public:
    // The compositor named by WAYLAND_DISPLAY, with the globals it announced; null when it does
    // not answer.
    static std::unique_ptr<WaylandConnection> Open();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // The first global of the interface, bound at most in the given version; null when the
    // compositor offers none.
    template <typename T> WaylandObject<T> Bind(const wl_interface& interface, uint32_t version) {
        return WaylandObject<T>(static_cast<T*>(BindGlobal(interface, version, 0)));
    }
    // Every global of the interface.
    template <typename T>
    std::vector<WaylandObject<T>> BindAll(const wl_interface& interface, uint32_t version) {
        std::vector<WaylandObject<T>> objects;
        for (size_t index = 0;; ++index) {
            void* object = BindGlobal(interface, version, index);
            if (object == nullptr)
                return objects;
            objects.emplace_back(static_cast<T*>(object));
        }
    }
    // The names of every global of the interface, in the order BindAll binds them: they stay the
    // same for as long as the compositor has the global.
    std::vector<uint32_t> GlobalNames(const wl_interface& interface) const;

    // Sends the requests made so far and handles what the compositor sent back before it
    // answered them; false when it did not answer in time or has gone.
    bool RoundTrip();

    // Handles the events that have come (when the connection's file is readable); false when
    // the compositor has gone.
    bool Dispatch();
    // Sends the requests made so far.
    void Flush();

    int FileDescriptor() const;

private:
    struct Global {
        uint32_t name;
        std::string interface;
        uint32_t version;
    };

    explicit WaylandConnection(wl_display* display) : display(display) {}
    void* BindGlobal(const wl_interface& interface, uint32_t version, size_t index);
    static void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                         uint32_t version);
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

    std::unique_ptr<wl_display, DisplayDisconnector> display;
    WaylandObject<wl_registry> registry;
    std::vector<Global> globals;
};

} // namespace platform
