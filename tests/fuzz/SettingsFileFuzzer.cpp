// Any bytes in place of the settings file: reading never fails in a bad way, and a save keeps
// what it does not change. After one value is written, it reads back as written, every other
// value reads as it did before, and saving the same again gives the same bytes.
#include "platform/Platform.h"
#include "support/SettingNames.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/init.h>
#include <wx/string.h>

namespace {

std::string settingsHome;
std::string settingsFile;

void RemoveSettingsHome() {
    unlink(settingsFile.c_str());
    rmdir((settingsHome + "/pausewell").c_str());
    rmdir(settingsHome.c_str());
}

std::optional<int32_t> Read(const char* name) {
    int32_t value = 0;
    if (!platform::ReadIntSetting(name, value))
        return std::nullopt;
    return value;
}

std::string FileBytes() {
    std::ifstream file(settingsFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// A toolkit assertion would ask the user of the program whether to stop it: a finding.
void AbortOnAssert(const wxString& file, int line, const wxString& function,
                   const wxString& condition, const wxString& message) {
    std::fprintf(stderr, "toolkit assertion at %s:%d in %s: %s %s\n",
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(function.utf8_str()),
                 static_cast<const char*>(condition.utf8_str()),
                 static_cast<const char*>(message.utf8_str()));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    wxSetAssertHandler(AbortOnAssert);
    // Memory-backed where possible: every save is flushed to disk.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string home = std::string(base) + "/pausewell-fuzz-XXXXXX";
    if (mkdtemp(home.data()) == nullptr)
        std::abort();
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    mkdir((home + "/pausewell").c_str(), 0700);
    settingsHome = home;
    settingsFile = home + "/pausewell/settings.ini";
    std::atexit(RemoveSettingsHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the value written and its name; the rest is the file.
    if (size < 1)
        return 0;
    const size_t chosen = data[0] % kSettingCount;
    const int32_t written = static_cast<int32_t>(data[0]) * 77 - 5000;
    {
        std::ofstream file(settingsFile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }

    std::optional<int32_t> before[kSettingCount];
    {
        platform::SettingsReadBatch once;
        for (size_t i = 0; i < kSettingCount; ++i)
            before[i] = Read(kSettingNames[i]);
    }

    Check(platform::WriteIntSetting(kSettingNames[chosen], written), "the save failed");
    Check(Read(kSettingNames[chosen]) == written, "the written value reads back otherwise");
    for (size_t i = 0; i < kSettingCount; ++i)
        if (i != chosen)
            Check(Read(kSettingNames[i]) == before[i], "a value the save did not touch changed");

    const std::string saved = FileBytes();
    Check(platform::WriteIntSetting(kSettingNames[chosen], written), "the second save failed");
    Check(FileBytes() == saved, "saving the same again changed the file");
    return 0;
}
