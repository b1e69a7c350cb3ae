/*
 * Runs queued jobs one at a time on a detached thread, and wraps a libwayland client connection
 * whose round trips give up at a deadline. Open connects, asks for the registry and makes one
 * round trip, during which OnGlobal fills the list that BindGlobal and GlobalNames search later.
 * The queue and its running flag share one mutex; a connection has no lock of its own.
 */
#include "platform/linux/Wayland.h"

#include <glib.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct CompositorJobs {
    std::mutex lock;
    std::condition_variable allDone;
    std::deque<std::function<void()>> waiting;
    bool running = false;
};

CompositorJobs& Jobs() {
    // Never destroyed: a job may still run while the process ends.
    static auto* jobs = new CompositorJobs;
    return *jobs;
}

void RunJobs() {
    CompositorJobs& jobs = Jobs();
    std::unique_lock<std::mutex> held(jobs.lock);
    while (!jobs.waiting.empty()) {
        std::function<void()> job = std::move(jobs.waiting.front());
        jobs.waiting.pop_front();
        // The lock is let go while the job runs, so a job may queue another one; this same thread
        // then takes it.
        held.unlock();
        job();
        held.lock();
    }
    // Cleared under the lock that saw the queue empty: a job pushed afterwards finds false and
    // starts a new thread, so none is left stranded.
    jobs.running = false;
    jobs.allDone.notify_all();
}

} // namespace

void RunCompositorJob(std::function<void()> job) {
    CompositorJobs& jobs = Jobs();
    std::lock_guard<std::mutex> held(jobs.lock);
    jobs.waiting.push_back(std::move(job));
    if (jobs.running)
        return;
    jobs.running = true;
    std::thread(RunJobs).detach();
}

bool FinishCompositorJobs(int timeoutMs) {
    CompositorJobs& jobs = Jobs();
    std::unique_lock<std::mutex> held(jobs.lock);
    // The flag alone is enough, as it stays true while jobs wait or run; with nothing given this
    // returns true at once.
    return jobs.allDone.wait_for(held, std::chrono::milliseconds(timeoutMs),
                                 [&jobs] { return !jobs.running; });
}

void DisplayDisconnector::operator()(wl_display* display) const {
    wl_display_disconnect(display);
}

void ProxyDestroyer::operator()(void* proxy) const {
    wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
}

std::unique_ptr<WaylandConnection> WaylandConnection::Open() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // Static, because libwayland keeps the pointer to the listener and makes no copy.
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    connection->registry.reset(wl_display_get_registry(display));
    wl_registry_add_listener(connection->registry.get(), &listener, connection.get());
    // The compositor announces its globals before it answers this sync, so the list is filled when
    // the call returns.
    if (!connection->RoundTrip())
        return nullptr;
    return connection;
}

WaylandConnection::~WaylandConnection() = default;

void WaylandConnection::OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                                 uint32_t version) {
    static_cast<WaylandConnection*>(data)->globals.push_back({name, interface, version});
}

void* WaylandConnection::BindGlobal(const wl_interface& interface, uint32_t version, size_t index) {
    for (const Global& global : globals) {
        if (global.interface != interface.name)
            continue;
        // Only matching globals count down: for index 1 the first match lowers it to 0 and the
        // second is bound. Binding above the announced version is a protocol error, so 4 asked of
        // a global at 2 binds 2.
        if (index-- == 0)
            return wl_registry_bind(registry.get(), global.name, &interface,
                                    std::min(version, global.version));
    }
    return nullptr;
}

std::vector<uint32_t> WaylandConnection::GlobalNames(const wl_interface& interface) const {
    std::vector<uint32_t> names;
    for (const Global& global : globals)
        if (global.interface == interface.name)
            names.push_back(global.name);
    return names;
}

bool WaylandConnection::RoundTrip() {
    bool answered = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    // Destroyed on every return, so that a late answer can't write to the local flag.
    WaylandObject<wl_callback> callback(wl_display_sync(display.get()));
    wl_callback_add_listener(callback.get(), &listener, &answered);
    const gint64 deadline = g_get_monotonic_time() + kWaylandAnswerTimeoutMs * gint64{1000};
    while (!answered) {
        // Events read before (by another round trip) are handled first.
        if (wl_display_prepare_read(display.get()) != 0) {
            if (wl_display_dispatch_pending(display.get()) < 0)
                return false;
            continue;
        }
        // After a successful prepare_read each path must read or cancel. EAGAIN means a full
        // socket buffer; the next pass flushes the rest.
        if (wl_display_flush(display.get()) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display.get());
            return false;
        }
        // Microseconds to whole milliseconds: with less than one left this is 0, which counts as a
        // timeout without polling.
        const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
        pollfd readable = {wl_display_get_fd(display.get()), POLLIN, 0};
        int ready = left > 0 ? poll(&readable, 1, static_cast<int>(left)) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display.get());
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        // Reading only queues the events; dispatching them calls the listeners, which sets
        // answered.
        if (wl_display_read_events(display.get()) < 0 ||
            wl_display_dispatch_pending(display.get()) < 0)
            return false;
    }
    return true;
}

bool WaylandConnection::Dispatch() {
    // Called when the file is readable: the read does not wait.
    return wl_display_dispatch(display.get()) >= 0;
}

void WaylandConnection::Flush() {
    wl_display_flush(display.get());
}

int WaylandConnection::FileDescriptor() const {
    return wl_display_get_fd(display.get());
}

} // namespace platform
