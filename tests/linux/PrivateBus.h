// Programs that the tests start beside them: a private D-Bus bus daemon and the stand-in
// services on it, each read line by line from its standard output.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <glib.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test_support {

using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// A guard against a hang, not a measure.
constexpr auto kPatience = std::chrono::seconds(20);

// A new folder of the test's own for the files of what it starts, named after the pattern
// (ending in XXXXXX); throws when none can be made.
inline std::string MakeScratchFolder(const char* pattern) {
    char* made = g_dir_make_tmp(pattern, nullptr);
    if (made == nullptr)
        throw std::runtime_error("no scratch folder");
    std::string folder = made;
    g_free(made);
    return folder;
}

// Runs the thread's main loop, where the backend's answers arrive, until the condition holds;
// false when the patience runs out first.
inline bool RunUntil(const std::function<bool()>& condition,
                     Clock::duration* longestTurn = nullptr) {
    auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        const auto turn = Clock::now();
        const bool dispatched = g_main_context_iteration(nullptr, FALSE);
        if (longestTurn != nullptr)
            *longestTurn = std::max(*longestTurn, Clock::now() - turn);
        if (!dispatched)
            g_usleep(1000);
    }
    return true;
}

// A process of the test's own whose standard output is read line by line; ended with the
// object.
class ChildProcess {
public:
    explicit ChildProcess(const Strings& arguments, GSpawnFlags extraFlags = GSpawnFlags{}) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD |
                                                               G_SPAWN_SEARCH_PATH | extraFlags),
                                      nullptr, nullptr, &pid, nullptr, &output, nullptr, &error)) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot start " + arguments[0] + ": " + message);
        }
    }

    ~ChildProcess() {
        if (!status) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        g_spawn_close_pid(pid);
        close(output);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line, waiting for it until the deadline; none when it does not come.
    std::optional<std::string> ReadLine(Clock::time_point deadline) {
        for (;;) {
            size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{output, POLLIN, 0};
            if (poll(&readable, 1, std::max<int>(0, static_cast<int>(wait.count()))) <= 0)
                return std::nullopt;
            char chunk[256];
            ssize_t got = read(output, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    GPid Pid() const { return pid; }

    // The wait status once the process has ended by itself, waiting for it until the deadline;
    // none while it runs.
    std::optional<int> WaitForExit(Clock::time_point deadline) {
        while (!status) {
            int ended = 0;
            if (waitpid(pid, &ended, WNOHANG) == pid)
                status = ended;
            else if (Clock::now() > deadline)
                break;
            else
                g_usleep(20000);
        }
        return status;
    }

    // Every line written so far.
    Strings LinesSoFar() {
        Strings lines;
        while (std::optional<std::string> line = ReadLine(Clock::now()))
            lines.push_back(*line);
        return lines;
    }

private:
    GPid pid = 0;
    int output = -1;
    std::string buffer;
    std::optional<int> status;
};

// Turns the GUI thread's main loop, where the answers of the program's calls to other programs
// come, until the condition holds; false if it does not within the patience.
inline bool TurnMainLoopUntil(const std::function<bool()>& condition) {
    const Clock::time_point giveUp = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > giveUp)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(5000);
    }
    return true;
}

class PrivateBus {
public:
    // The daemon's complaints about limits it may not raise here are of no interest. It starts
    // no service that happens to be installed.
    PrivateBus()
        : daemon({"dbus-daemon", "--config-file=" PAUSEWELL_SESSION_BUS_CONFIG, "--nofork",
                  "--print-address=1"},
                 G_SPAWN_STDERR_TO_DEV_NULL) {
        std::optional<std::string> line = daemon.ReadLine(Clock::now() + kPatience);
        if (!line)
            throw std::runtime_error("the bus daemon gave no address");
        address = *line;
    }
    ChildProcess daemon;
    std::string address;
};

} // namespace test_support
