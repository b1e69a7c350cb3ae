// What Windows tells of the user's business, under Wine: the capability access manager's record
// of the webcam, as the system keeps it for packaged programs and for others by their path, and
// the shell's notification state, which Wine always answers as accepting notifications.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

const char* const kWebcam =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam";

class Business : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kWebcam); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kWebcam); }

    // The record of a program's use of the webcam, as the system writes it: the times its use
    // started and stopped (0 while it goes on).
    static void Record(const std::string& program, uint64_t started, uint64_t stopped) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                                  (std::string(kWebcam) + "\\" + program).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] :
             {std::pair{"LastUsedTimeStart", started}, std::pair{"LastUsedTimeStop", stopped}})
            RegSetValueExA(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        RegCloseKey(key);
    }

    static std::string OwnRecordName() {
        char path[MAX_PATH];
        std::string name(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
        for (char& character : name)
            if (character == '\\')
                character = '#';
        return name;
    }
};

constexpr uint64_t kStarted = 133500000000000000; // a time of 2024 in file-time units
constexpr uint64_t kStopped = kStarted + 36000000000;

TEST_F(Business, AWebcamCountsWhileAnotherProgramsRecordSaysItIsInUse) {
    EXPECT_FALSE(platform::QueryBusiness().cameraInUse) << "no record at all";

    Record("NonPackaged\\C:#Program Files#Call#call.exe", kStarted, kStopped);
    Record("Microsoft.WindowsCamera_8wekyb3d8bbwe", kStarted, kStopped);
    EXPECT_FALSE(platform::QueryBusiness().cameraInUse) << "every use has stopped";

    Record("NonPackaged\\C:#Program Files#Call#call.exe", kStarted, 0);
    EXPECT_TRUE(platform::QueryBusiness().cameraInUse) << "a program that is not packaged";
    Record("NonPackaged\\C:#Program Files#Call#call.exe", kStarted, kStopped);

    Record("Microsoft.WindowsCamera_8wekyb3d8bbwe", kStarted, 0);
    EXPECT_TRUE(platform::QueryBusiness().cameraInUse) << "a packaged program";
    Record("Microsoft.WindowsCamera_8wekyb3d8bbwe", kStarted, kStopped);

    Record("NonPackaged\\" + OwnRecordName(), kStarted, 0);
    EXPECT_FALSE(platform::QueryBusiness().cameraInUse) << "the program's own use";
}

TEST_F(Business, WinesShellTellsNeitherFullScreenNorQuietTime) {
    platform::ListenForBusiness(true);
    const platform::BusyState state = platform::QueryBusiness();
    EXPECT_TRUE(state.settled);
    EXPECT_FALSE(state.fullScreen);
    EXPECT_FALSE(state.doNotDisturb);
    platform::ListenForBusiness(false);
}

} // namespace
