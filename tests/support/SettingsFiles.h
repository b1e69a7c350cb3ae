// The settings file of a test's scratch configuration folder, read and written directly.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>
#include <wx/string.h>

inline std::string SettingsFolder(const wxString& configHome) {
    return configHome.ToStdString() + "/pausewell";
}

inline std::string SettingsFilePath(const wxString& configHome) {
    return SettingsFolder(configHome) + "/settings.ini";
}

// Puts the given bytes in place of the settings file, creating its folder.
inline void WriteSettingsFile(const wxString& configHome, const std::string& bytes) {
    mkdir(SettingsFolder(configHome).c_str(), 0700);
    std::ofstream(SettingsFilePath(configHome), std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes; "" when there is none.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The names in a folder, without "." and "..": the settings file and whatever a save left.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}
