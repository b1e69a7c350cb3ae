// "Start at login" on Linux: the user's XDG autostart entry, as the desktops' session managers
// and their tools read it (GLib's desktop entry parser, desktop-file-validate).
#include "platform/linux/LinuxPlatform.h"
#include "platform/Platform.h"
#include "support/ScratchConfigFolder.h"

#include <cstdlib>
#include <fstream>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The command line of an entry as a session launches it: the string value unescaped, field codes
// expanded ("%%" is a plain "%"), then split and unquoted as GLib's launcher does it.
std::vector<std::string> LaunchedCommand(const std::string& entry) {
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> arguments;
    if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        std::string expanded = exec != nullptr ? exec : "";
        g_free(exec);
        for (size_t at = expanded.find("%%"); at != std::string::npos;
             at = expanded.find("%%", at + 1))
            expanded.erase(at, 1);
        gint count = 0;
        gchar** argv = nullptr;
        if (g_shell_parse_argv(expanded.c_str(), &count, &argv, nullptr)) {
            arguments.assign(argv, argv + count);
            g_strfreev(argv);
        }
    }
    g_key_file_free(file);
    return arguments;
}

class AutostartEntryTest : public ::testing::Test {
protected:
    std::string Folder() const { return config.path.ToStdString() + "/autostart"; }
    std::string Entry() const { return Folder() + "/org.example.pausewell.desktop"; }
    void WriteEntry(const std::string& text) const {
        mkdir(Folder().c_str(), 0700);
        std::ofstream(Entry()) << text;
    }
    bool EntryExists() const {
        struct stat status {};
        return stat(Entry().c_str(), &status) == 0;
    }

    ScratchConfigFolder config;
};

TEST_F(AutostartEntryTest, CheckedWritesAValidEntryForThisProgramAndUncheckedRemovesIt) {
    EXPECT_FALSE(platform::IsStartAtLoginEnabled());
    std::string error;
    ASSERT_TRUE(platform::SetStartAtLogin(true, error)) << error;
    EXPECT_TRUE(platform::IsStartAtLoginEnabled());
    EXPECT_EQ(std::system(("desktop-file-validate " + Entry()).c_str()), 0);
    // GLib, as GNOME's and XFCE's sessions use it, takes it, and it starts this program file.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(Entry().c_str());
    ASSERT_NE(info, nullptr);
    g_object_unref(info);
    std::ifstream written(Entry());
    const std::string text((std::istreambuf_iterator<char>(written)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(LaunchedCommand(text), std::vector<std::string>{platform::ProgramFilePath()});

    ASSERT_TRUE(platform::SetStartAtLogin(false, error)) << error;
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(platform::IsStartAtLoginEnabled());
    EXPECT_TRUE(platform::SetStartAtLogin(false, error)) << "an entry already gone";
}

TEST_F(AutostartEntryTest, TheCommandIsTheProgramFileWhateverItsPathHolds) {
    for (const std::string path : {"/opt/Pause well/pausewell", "/home/o'neil/\"odd\"/pause$well",
                                   "/tmp/100%/back\\slash/`pausewell`"}) {
        SCOPED_TRACE(path);
        const std::string entry = platform::StartAtLoginEntry(path);
        EXPECT_EQ(LaunchedCommand(entry), std::vector<std::string>{path});
        GKeyFile* file = g_key_file_new();
        ASSERT_TRUE(
            g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
        gchar* tryExec = g_key_file_get_string(file, "Desktop Entry", "TryExec", nullptr);
        EXPECT_STREQ(tryExec, path.c_str());
        g_free(tryExec);
        g_key_file_free(file);
    }
}

TEST_F(AutostartEntryTest, AnEntryTheDesktopTurnedOffReadsAsOff) {
    const struct {
        const char* text;
        bool starts;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=pausewell\n", true},
        {"[Desktop Entry]\nType=Application\nExec=pausewell\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=pausewell\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"[Desktop Entry]\nExec=pausewell\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"not a desktop entry\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteEntry(c.text);
        EXPECT_EQ(platform::IsStartAtLoginEnabled(), c.starts);
    }
}

TEST_F(AutostartEntryTest, AChangeThatFailsSaysWhyAndLeavesTheStateAsItWas) {
    // No folder can be made where a file stands.
    std::ofstream(Folder()) << "";
    std::string error;
    EXPECT_FALSE(platform::SetStartAtLogin(true, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::IsStartAtLoginEnabled());
    std::remove(Folder().c_str());

    // An entry that cannot be removed (a folder with something in it) stays on.
    mkdir(Folder().c_str(), 0700);
    mkdir(Entry().c_str(), 0700);
    std::ofstream(Entry() + "/inside") << "";
    error.clear();
    EXPECT_FALSE(platform::SetStartAtLogin(false, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
