// A real Wayland compositor that the tests start headless, in a runtime folder of their own. Sway
// refuses to run as root: a test run by root starts it as an unprivileged user of the tests' own
// (made if missing), and reaches its socket with root's rights.
#pragma once

#include "PrivateBus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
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

// A command for the compositor to run once it is up: it leaves the environment that the
// compositor gives its clients (the display of its XWayland among them) in the runtime folder,
// where SessionVariable reads it.
constexpr const char* kLeaveSessionEnvironment =
    "env >\"$XDG_RUNTIME_DIR/session-environment.part\" && "
    "mv \"$XDG_RUNTIME_DIR/session-environment.part\" \"$XDG_RUNTIME_DIR/session-environment\"";

class RealCompositor {
public:
    // Starts the compositor by the command, with the environment variables given (NAME=value);
    // throws with the compositor's own words when it does not open a socket whose name starts
    // with socketName.
    RealCompositor(const Strings& command, const Strings& environment,
                   const std::string& socketName, bool asOwnUser) {
        scratch = MakeScratchFolder("pausewell-compositor-XXXXXX");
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

    // A variable of the environment its clients get, once the compositor has run
    // kLeaveSessionEnvironment; throws when it does not in time.
    std::string SessionVariable(const std::string& name) const {
        const std::string path = runtimeDir + "/session-environment";
        auto deadline = Clock::now() + kPatience;
        while (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            if (Clock::now() > deadline)
                throw std::runtime_error("the compositor ran no client: " + Log());
            g_usleep(50000);
        }
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);)
            if (line.rfind(name + "=", 0) == 0)
                return line.substr(name.size() + 1);
        return "";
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

// Sway 1.7 (wlroots 0.15), headless, with the configuration given: KWin's idle protocol and the
// output power protocol of wlroots.
class SwayCompositor {
public:
    SwayCompositor(const std::string& configuration, unsigned outputs) {
        configFolder = MakeScratchFolder("pausewell-sway-config-XXXXXX");
        g_chmod(configFolder.c_str(), 0755);
        const std::string config = configFolder + "/config";
        g_file_set_contents(config.c_str(), configuration.c_str(), -1, nullptr);
        g_chmod(config.c_str(), 0644);
        try {
            compositor = std::make_unique<RealCompositor>(
                Strings{"sway", "--debug", "-c", config},
                Strings{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                        "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs)},
                "wayland-", true);
        } catch (...) {
            std::filesystem::remove_all(configFolder);
            throw;
        }
    }
    ~SwayCompositor() {
        compositor.reset();
        std::filesystem::remove_all(configFolder);
    }
    SwayCompositor(const SwayCompositor&) = delete;
    SwayCompositor& operator=(const SwayCompositor&) = delete;

    // Sway's answer to the IPC message.
    std::string Message(const Strings& message) const {
        Strings command{"swaymsg", "-r", "-s", compositor->FindInRuntimeDir("sway-ipc.", ".sock")};
        command.insert(command.end(), message.begin(), message.end());
        return compositor->Run(command);
    }

    // A key typed on a virtual keyboard, which sway counts as the user's input.
    void TypeKey() const { compositor->Run({"wtype", "a"}); }

    // The power that sway was asked for since the last call, by output ("HEADLESS-1 off"), as
    // its log tells: its headless backend cannot really switch an output off (nor can sway's
    // own "output * dpms off" there), so the outputs stay on whatever is asked.
    Strings PowerAskedFor() {
        std::string log = compositor->Log();
        Strings asked;
        const std::string key = "Config stored for output ";
        for (size_t at = log.find(key, logRead); at != std::string::npos;
             at = log.find(key, at + 1)) {
            size_t line = log.find('\n', at);
            std::string entry = log.substr(at + key.size(), line - at - key.size());
            std::string output = entry.substr(0, entry.find(' '));
            size_t dpms = entry.find("(dpms ");
            if (dpms != std::string::npos)
                asked.push_back(output +
                                (entry.compare(dpms, 8, "(dpms 2)") == 0 ? " off" : " on"));
        }
        logRead = log.size();
        std::sort(asked.begin(), asked.end());
        return asked;
    }

    std::unique_ptr<RealCompositor> compositor;

private:
    std::string configFolder;
    size_t logRead = 0;
};

// KWin 5.27 with its virtual backend, on the socket "pausewell-kwin", running the clients given
// once it is up.
class KWinCompositor {
public:
    KWinCompositor(const Strings& options, const Strings& clients) {
        // The installed program file carries a file capability that this container refuses to
        // run; a plain copy runs. KWin finds its own parts by the name it was started by.
        programFolder = MakeScratchFolder("pausewell-kwin-XXXXXX");
        const std::string program = programFolder + "/kwin_wayland";
        std::filesystem::copy_file("/usr/bin/kwin_wayland", program);
        Strings command{program, "--virtual", "--socket", "pausewell-kwin"};
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(), clients.begin(), clients.end());
        try {
            compositor = std::make_unique<RealCompositor>(
                command, Strings{"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"}, "pausewell-kwin", false);
        } catch (...) {
            std::filesystem::remove_all(programFolder);
            throw;
        }
    }
    ~KWinCompositor() {
        compositor.reset();
        std::filesystem::remove_all(programFolder);
    }
    KWinCompositor(const KWinCompositor&) = delete;
    KWinCompositor& operator=(const KWinCompositor&) = delete;

    std::unique_ptr<RealCompositor> compositor;

private:
    std::string programFolder;
};

// GNOME's mutter 43, headless with one virtual monitor, on a bus of its own where it owns its
// services: the idle monitor, the display configuration, and the remote desktop, through which
// it is given input that it counts as the user's. With XWayland when asked, running the clients
// given once it is up.
class MutterCompositor {
public:
    MutterCompositor(bool xwayland, const Strings& clients) {
        Strings command{"mutter",   "--headless",        "--wayland",       "--virtual-monitor",
                        "1280x800", "--wayland-display", "pausewell-mutter"};
        if (!xwayland)
            command.push_back("--no-x11");
        if (!clients.empty())
            command.push_back("--");
        command.insert(command.end(), clients.begin(), clients.end());
        // Neither the machine's settings nor its system services: mutter goes on without them.
        compositor = std::make_unique<RealCompositor>(
            command,
            Strings{"DBUS_SESSION_BUS_ADDRESS=" + bus.address,
                    "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket",
                    "GSETTINGS_BACKEND=memory"},
            "pausewell-mutter", false);
        connection.reset(Connect());
        // Its services come a moment after its socket.
        for (const char* name : {kIdleMonitor, kDisplayConfig, kRemoteDesktop}) {
            auto deadline = Clock::now() + kPatience;
            while (!HasOwner(name)) {
                if (Clock::now() > deadline)
                    throw std::runtime_error(std::string("mutter did not offer ") + name + ": " +
                                             compositor->Log());
                g_usleep(50000);
            }
        }
        // Power saving as it changes, heard on a main context of the object's own.
        g_main_context_push_thread_default(changes.get());
        powerSavingWatch = g_dbus_connection_signal_subscribe(
            connection.get(), kDisplayConfig, "org.freedesktop.DBus.Properties",
            "PropertiesChanged", kDisplayConfigPath, kDisplayConfig, G_DBUS_SIGNAL_FLAGS_NONE,
            OnPropertiesChanged, this, nullptr);
        g_main_context_pop_thread_default(changes.get());
        GVariant* created =
            Call(kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, "CreateSession", nullptr);
        const gchar* path = nullptr;
        g_variant_get(created, "(&o)", &path);
        remoteSession = path;
        g_variant_unref(created);
        g_variant_unref(Call(kRemoteDesktop, remoteSession, kRemoteSession, "Start", nullptr));
    }

    // The remote desktop session ends with the connection, and mutter before its bus.
    ~MutterCompositor() {
        g_dbus_connection_signal_unsubscribe(connection.get(), powerSavingWatch);
        connection.reset();
        compositor.reset();
    }

    MutterCompositor(const MutterCompositor&) = delete;
    MutterCompositor& operator=(const MutterCompositor&) = delete;

    // The bus where mutter offers its services, the session bus of its clients.
    const std::string& BusAddress() const { return bus.address; }

    // A key pressed and let go on the remote desktop's keyboard: Shift, which types nothing
    // into the window that has the focus.
    void PressKey() {
        for (bool pressed : {true, false})
            g_variant_unref(Call(kRemoteDesktop, remoteSession, kRemoteSession,
                                 "NotifyKeyboardKeycode",
                                 g_variant_new("(ub)", kLeftShift, gboolean{pressed})));
    }

    // The display configuration's power save mode: 0 on, 3 off.
    int32_t PowerSaveMode() {
        GVariant* reply =
            Call(kDisplayConfig, kDisplayConfigPath, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kDisplayConfig, "PowerSaveMode"));
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        int32_t mode = g_variant_get_int32(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return mode;
    }

    // The power save modes that mutter took since the last call, in order, as "monitors off"
    // or "monitors on".
    Strings PowerSavingChanges() {
        while (g_main_context_iteration(changes.get(), FALSE)) {
        }
        Strings taken;
        taken.swap(powerSaving);
        return taken;
    }

    std::unique_ptr<RealCompositor> compositor;

private:
    static constexpr const char* kIdleMonitor = "org.gnome.Mutter.IdleMonitor";
    static constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
    static constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
    static constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
    static constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
    static constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
    static constexpr guint32 kLeftShift = 42; // the kernel's key code

    GDBusConnection* Connect() {
        GError* error = nullptr;
        GDBusConnection* made = g_dbus_connection_new_for_address_sync(
            bus.address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (made == nullptr) {
            std::string complaint = error->message;
            g_error_free(error);
            throw std::runtime_error("no connection to mutter's bus: " + complaint);
        }
        return made;
    }

    // The reply, or throws with the service's complaint.
    GVariant* Call(const char* name, const std::string& path, const char* interface,
                   const char* method, GVariant* parameters) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection.get(), name, path.c_str(), interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
        if (reply == nullptr) {
            std::string complaint = error->message;
            g_error_free(error);
            throw std::runtime_error(std::string(method) + " failed: " + complaint);
        }
        return reply;
    }

    bool HasOwner(const char* name) {
        GVariant* reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name));
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

    static void OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer data) {
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        gint32 mode = 0;
        if (g_variant_lookup(changed, "PowerSaveMode", "i", &mode))
            static_cast<MutterCompositor*>(data)->powerSaving.push_back(mode == 0 ? "monitors on"
                                                                                  : "monitors off");
        g_variant_unref(changed);
    }

    struct ConnectionCloser {
        void operator()(GDBusConnection* connection) const {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    };
    struct ContextUnref {
        void operator()(GMainContext* context) const { g_main_context_unref(context); }
    };

    PrivateBus bus;
    std::unique_ptr<GDBusConnection, ConnectionCloser> connection;
    std::unique_ptr<GMainContext, ContextUnref> changes{g_main_context_new()};
    guint powerSavingWatch = 0;
    std::string remoteSession;
    Strings powerSaving;
};

} // namespace test_support
