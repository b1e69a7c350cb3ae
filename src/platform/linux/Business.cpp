// What the desktop tells of the user's business: the sources listened to (the focused X window,
// a wlroots compositor's windows, the do-not-disturb switches), and the cameras, which tell
// nothing of their use and are looked up when asked: a camera is in use while another process
// holds its device open.
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"

#include <dirent.h>
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::vector<std::unique_ptr<BusinessSource>> sources;
bool listening = false;

std::string cameraFolder = "/dev";

// Closes a folder when it goes out of scope.
struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

// Whether one of the process's open files is a camera. Its files are found among the links of
// /proc/PID/fd, readable for the user's own processes.
bool HoldsCamera(const std::string& process, const std::string& cameraPrefix) {
    const std::string files = "/proc/" + process + "/fd";
    Folder folder(opendir(files.c_str()));
    if (folder == nullptr)
        return false;
    char target[4096];
    while (const dirent* entry = readdir(folder.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string link = files + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 &&
            std::string(target, static_cast<size_t>(length)).rfind(cameraPrefix, 0) == 0)
            return true;
    }
    return false;
}

bool IsCameraInUse() {
    const std::string cameraPrefix = cameraFolder + "/video";
    const std::string self = std::to_string(getpid());
    const uid_t user = getuid();
    Folder processes(opendir("/proc"));
    if (processes == nullptr)
        return false;
    while (const dirent* entry = readdir(processes.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            name == self)
            continue;
        // Another user's call is not this user's business (and its files cannot be read).
        struct stat owner {};
        if (stat(("/proc/" + name).c_str(), &owner) != 0 || (user != 0 && owner.st_uid != user))
            continue;
        if (HoldsCamera(name, cameraPrefix))
            return true;
    }
    return false;
}

} // namespace

void SetCameraFolder(const std::string& folder) {
    cameraFolder = folder;
}

std::string ProgramNameOf(const std::string& applicationId) {
    gchar* lowerCase = g_ascii_strdown(applicationId.c_str(), -1);
    const std::string ids[] = {applicationId, lowerCase};
    g_free(lowerCase);
    for (const std::string& id : ids) {
        GDesktopAppInfo* entry = g_desktop_app_info_new((id + ".desktop").c_str());
        if (entry == nullptr)
            continue;
        const std::string name = g_app_info_get_name(G_APP_INFO(entry));
        g_object_unref(entry);
        if (!name.empty())
            return name;
    }
    return applicationId;
}

void ListenForBusiness(bool listen) {
    if (listen == listening)
        return;
    listening = listen;
    if (!listen) {
        sources.clear();
        return;
    }
    if (auto focused = ListenToFocusedXWindow())
        sources.push_back(std::move(focused));
    const char* waylandDisplay = g_getenv("WAYLAND_DISPLAY");
    if (waylandDisplay != nullptr && *waylandDisplay != '\0')
        if (auto toplevels = ListenToWaylandToplevels())
            sources.push_back(std::move(toplevels));
    sources.push_back(ListenToDoNotDisturb());
}

BusyState QueryBusiness() {
    BusyState state;
    for (const auto& source : sources)
        source->Tell(state);
    state.cameraInUse = IsCameraInUse();
    return state;
}

} // namespace platform
