// Preloaded into a program under test, makes its monotonic clock run kSpeed times as fast, and
// every wait in poll() measured against it as much shorter: the toolkit's timers, the main
// loop and the input block's heartbeat all keep time by that clock, so the program lives a
// minute of its schedule in a few seconds, consistently. The clock that dates input (boot
// time) is left alone.
#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <poll.h>
#include <time.h>

namespace {

constexpr int64_t kSpeed = 6;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

using ClockGetTime = int (*)(clockid_t, timespec*);
using Poll = int (*)(pollfd*, nfds_t, int);

// The real reading at the first call: the fast clock starts from there.
std::atomic<int64_t> start{-1};

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    int result = real(clock, time);
    if (result != 0 || clock != CLOCK_MONOTONIC)
        return result;
    const int64_t now = time->tv_sec * kNanosecondsPerSecond + time->tv_nsec;
    int64_t first = -1;
    start.compare_exchange_strong(first, now);
    const int64_t origin = start.load();
    const int64_t fast = origin + (now - origin) * kSpeed;
    time->tv_sec = fast / kNanosecondsPerSecond;
    time->tv_nsec = fast % kNanosecondsPerSecond;
    return 0;
}

extern "C" int poll(pollfd* descriptors, nfds_t count, int timeoutMs) {
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    return real(descriptors, count, timeoutMs > 0 ? (timeoutMs + kSpeed - 1) / kSpeed : timeoutMs);
}
