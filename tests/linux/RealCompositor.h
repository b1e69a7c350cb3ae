// A real Wayland compositor that the tests start headless, in a runtime folder of their own. Sway
// refuses to run as root: a test run by root starts it as an unprivileged user of the tests' own
// (made if missing), and reaches its socket with root's rights.
#pragma once

#include "PrivateBus.h"

#include <fstream>
#include <glib/gstdio.h>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

constexpr const char* kCompositorUser = "pausewell-compositor";

class RealCompositor {
public:
    // Starts the compositor by the command, with the environment variables given (NAME=value);
    // throws with the compositor's own words when it does not open a socket whose name starts
    // with socketName.
    RealCompositor(const Strings& command, const Strings& environment,
                   const std::string& socketName, bool asOwnUser) {
        char* made = g_dir_make_tmp("pausewell-compositor-XXXXXX", nullptr);
        if (made == nullptr)
            throw std::runtime_error("no scratch folder");
        scratch = made;
        g_free(made);
        runtimeDir = scratch + "/runtime";
        g_mkdir(runtimeDir.c_str(), 0700);
        Strings prefix;
        if (asOwnUser && getuid() == 0) {
            FindOwnUser();
            g_chmod(scratch.c_str(), 0755);
            if (chown(runtimeDir.c_str(), userId, groupId) != 0)
                throw std::runtime_error("cannot hand the runtime folder to " +
                                         std::string(kCompositorUser));
            prefix = AsOwnUser();
        }
        Strings arguments{"/bin/sh", "-c", "exec \"$@\" >\"$0\" 2>&1", scratch + "/log"};
        arguments.insert(arguments.end(), prefix.begin(), prefix.end());
        arguments.insert(arguments.end(), {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + scratch,
                                           "XDG_RUNTIME_DIR=" + runtimeDir});
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        arguments.insert(arguments.end(), command.begin(), command.end());
        process = std::make_unique<ChildProcess>(arguments);
        auto deadline = Clock::now() + kPatience;
        while ((socket = FindInRuntimeDir(socketName, "")).empty()) {
            if (Clock::now() > deadline)
                throw std::runtime_error(command[0] + " did not start: " + Log());
            g_usleep(50000);
        }
    }

    ~RealCompositor() {
        process.reset();
        Strings removal{"rm", "-rf", scratch};
        ChildProcess remover(removal);
        remover.ReadLine(Clock::now() + kPatience);
    }

    RealCompositor(const RealCompositor&) = delete;
    RealCompositor& operator=(const RealCompositor&) = delete;

    // A file of the runtime folder whose name starts and ends so ("" when there is none).
    std::string FindInRuntimeDir(const std::string& start, const std::string& end) const {
        std::string found;
        if (GDir* folder = g_dir_open(runtimeDir.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(folder)) {
                std::string file = name;
                if (g_str_has_prefix(name, start.c_str()) &&
                    (end.empty() ? file.find('.') == std::string::npos
                                 : g_str_has_suffix(name, end.c_str())))
                    found = runtimeDir + "/" + file;
            }
            g_dir_close(folder);
        }
        return found;
    }

    // Runs a client of the compositor as the compositor's user; its standard output, or throws
    // with its complaint when it fails.
    std::string Run(const Strings& command) const {
        Strings arguments = AsOwnUser();
        arguments.insert(arguments.end(),
                         {"env", "XDG_RUNTIME_DIR=" + runtimeDir, "WAYLAND_DISPLAY=" + socket});
        arguments.insert(arguments.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        gchar* output = nullptr;
        gchar* errors = nullptr;
        gint status = 0;
        bool ran = g_spawn_sync(scratch.c_str(), argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &output, &errors, &status, nullptr);
        std::string result = output ? output : "";
        std::string complaint = errors ? errors : "";
        g_free(output);
        g_free(errors);
        if (!ran || !g_spawn_check_wait_status(status, nullptr))
            throw std::runtime_error(command[0] + " failed: " + complaint);
        return result;
    }

    std::string Log() const {
        std::ifstream file(scratch + "/log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string scratch;
    std::string runtimeDir;
    std::string socket; // the compositor's Wayland socket, a full path

private:
    void FindOwnUser() {
        const passwd* user = getpwnam(kCompositorUser);
        if (user == nullptr) {
            ChildProcess adding({"useradd", "--system", "--no-create-home", "--shell",
                                 "/usr/sbin/nologin", kCompositorUser});
            adding.ReadLine(Clock::now() + kPatience);
            user = getpwnam(kCompositorUser);
        }
        if (user == nullptr)
            throw std::runtime_error(std::string("cannot make the user ") + kCompositorUser);
        userId = user->pw_uid;
        groupId = user->pw_gid;
        ownUser = true;
    }

    // The start of a command that runs the rest as the compositor's user.
    Strings AsOwnUser() const {
        if (!ownUser)
            return {};
        return {"setpriv", "--reuid=" + std::to_string(userId),
                "--regid=" + std::to_string(groupId), "--clear-groups"};
    }

    bool ownUser = false;
    uid_t userId = 0;
    gid_t groupId = 0;
    std::unique_ptr<ChildProcess> process;
};

} // namespace test_support
