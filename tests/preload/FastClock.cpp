// Preloaded into a program under test, makes its monotonic clock run kSpeed times as fast, and
// every wait in poll() measured against it as much shorter: the toolkit's timers, the main
// loop and the input block's heartbeat all keep time by that clock, so the program lives a
// minute of its schedule in a few seconds, consistently. The clock that dates input (boot
// time) is left alone, as the X server's input times are real ones; where the compositor
// reports the user's pauses instead (a Wayland session), PAUSEWELL_FAST_BOOT_CLOCK=1 speeds it
// up too, so that an idle spell as long as a rest passes as fast as the rest.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <time.h>

namespace {

constexpr int64_t kSpeed = 6;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

using ClockGetTime = int (*)(clockid_t, timespec*);
using Poll = int (*)(pollfd*, nfds_t, int);

// A clock made fast: the real reading at its first call is where it starts from.
class FastClock {
public:
    void Speed(timespec* time) {
        const int64_t now = time->tv_sec * kNanosecondsPerSecond + time->tv_nsec;
        int64_t first = -1;
        start.compare_exchange_strong(first, now);
        const int64_t origin = start.load();
        const int64_t fast = origin + (now - origin) * kSpeed;
        time->tv_sec = fast / kNanosecondsPerSecond;
        time->tv_nsec = fast % kNanosecondsPerSecond;
    }

private:
    std::atomic<int64_t> start{-1};
};

FastClock monotonic;
FastClock bootTime;

bool BootClockIsFast() {
    static const bool fast = [] {
        const char* setting = std::getenv("PAUSEWELL_FAST_BOOT_CLOCK");
        return setting != nullptr && std::strcmp(setting, "1") == 0;
    }();
    return fast;
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    int result = real(clock, time);
    if (result != 0)
        return result;
    if (clock == CLOCK_MONOTONIC)
        monotonic.Speed(time);
    else if (clock == CLOCK_BOOTTIME && BootClockIsFast())
        bootTime.Speed(time);
    return 0;
}

extern "C" int poll(pollfd* descriptors, nfds_t count, int timeoutMs) {
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    return real(descriptors, count, timeoutMs > 0 ? (timeoutMs + kSpeed - 1) / kSpeed : timeoutMs);
}
