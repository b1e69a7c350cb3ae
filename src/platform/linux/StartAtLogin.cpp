// Start at login through the user's XDG autostart entry, which every desktop's session reads
// (GNOME, KDE Plasma, XFCE, MATE, LXQt: see docs/autostart.md). The program writes an entry of its
// own that starts this program file, and removes it again.
#include "platform/common/UserConfigFolder.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <glib/gstdio.h>
#include <memory>

namespace platform {
namespace {

// Named as the menu entry, so that a desktop's list of programs started at login shows it as
// the same program.
constexpr char kEntryName[] = "org.example.pausewell.desktop";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

std::string AutostartFolder() {
    std::string config = UserConfigFolder();
    return config.empty() ? std::string() : config + "/autostart";
}

// A string value of a desktop entry: backslash and line breaks escaped.
std::string EntryString(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// One argument of an Exec line, quoted as the desktop entry format asks, then as a string value.
std::string ExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%'; // a field code otherwise
        quoted += c;
    }
    return EntryString(quoted + "\"");
}

} // namespace

std::string StartAtLoginEntry(const std::string& programFile) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pausewell\n"
           "Comment=Keeps you to a schedule of breaks from computer work\n"
           "Exec=" +
           ExecArgument(programFile) +
           "\n"
           "TryExec=" +
           EntryString(programFile) +
           "\n"
           "Icon=pausewell\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-Delay=5\n";
}

bool IsStartAtLoginEnabled() {
    const std::string folder = AutostartFolder();
    if (folder.empty())
        return false;
    std::unique_ptr<GKeyFile, KeyFileFree> entry(g_key_file_new());
    if (!g_key_file_load_from_file(entry.get(), (folder + "/" + kEntryName).c_str(),
                                   G_KEY_FILE_NONE, nullptr))
        return false;
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    if (!g_key_file_has_group(entry.get(), group))
        return false;
    auto flag = [&](const char* key, bool fallback) {
        GError* rawError = nullptr;
        const bool value = g_key_file_get_boolean(entry.get(), group, key, &rawError);
        std::unique_ptr<GError, ErrorFree> error(rawError);
        return error ? fallback : value;
    };
    return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

bool SetStartAtLogin(bool enabled, std::string& error) {
    const std::string folder = AutostartFolder();
    if (folder.empty()) {
        error = g_strerror(ENOENT);
        return false;
    }
    const std::string path = folder + "/" + kEntryName;
    if (!enabled) {
        if (g_remove(path.c_str()) == 0 || errno == ENOENT)
            return true;
        error = g_strerror(errno);
        return false;
    }
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        error = g_strerror(errno);
        return false;
    }
    const std::string program = ProgramFilePath();
    if (program.empty()) {
        error = g_strerror(ENOENT);
        return false;
    }
    const std::string text = StartAtLoginEntry(program);
    // Written aside and renamed over the old entry: a session never reads half an entry.
    GError* rawError = nullptr;
    if (g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &rawError))
        return true;
    std::unique_ptr<GError, ErrorFree> failure(rawError);
    error = failure ? failure->message : g_strerror(EIO);
    return false;
}

} // namespace platform
