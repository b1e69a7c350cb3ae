// "Start at login" on Windows: the value of the current user's Run key that the setup program's
// "Start with Windows" writes too, and Task Manager's mark of a disabled one.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class RunKey : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Pausewell");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"Pausewell");
    }
    static std::wstring RunValue() {
        wchar_t value[1024] = {};
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Pausewell", RRF_RT_REG_SZ, nullptr, value,
                         &size) != ERROR_SUCCESS)
            return {};
        return value;
    }
    // Task Manager's record of the value: its first byte odd when the user disabled it.
    static void MarkInTaskManager(BYTE first) {
        const std::vector<BYTE> record = {first, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"Pausewell", REG_BINARY,
                                  record.data(), static_cast<DWORD>(record.size())),
                  ERROR_SUCCESS);
    }
};

TEST_F(RunKey, CheckedWritesTheSetupProgramsValueAndUncheckedRemovesIt) {
    EXPECT_FALSE(platform::IsStartAtLoginEnabled());
    std::string error;
    ASSERT_TRUE(platform::SetStartAtLogin(true, error)) << error;
    // As the setup program writes it: the program file's path in quotes.
    const std::wstring program = wxString::FromUTF8(platform::ProgramFilePath()).ToStdWstring();
    EXPECT_EQ(RunValue(), L"\"" + program + L"\"");
    EXPECT_TRUE(platform::IsStartAtLoginEnabled());

    ASSERT_TRUE(platform::SetStartAtLogin(false, error)) << error;
    EXPECT_EQ(RunValue(), L"");
    EXPECT_FALSE(platform::IsStartAtLoginEnabled());
    EXPECT_TRUE(platform::SetStartAtLogin(false, error)) << "a value already gone";
}

TEST_F(RunKey, AValueTheSetupProgramWroteShowsAndTaskManagersMarkIsHeeded) {
    const std::wstring fromSetup = L"\"C:\\Program Files\\Pausewell\\pausewell.exe\"";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Pausewell", REG_SZ, fromSetup.c_str(),
                              static_cast<DWORD>((fromSetup.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_TRUE(platform::IsStartAtLoginEnabled());
    MarkInTaskManager(0x03); // disabled there
    EXPECT_FALSE(platform::IsStartAtLoginEnabled());
    MarkInTaskManager(0x02); // enabled again
    EXPECT_TRUE(platform::IsStartAtLoginEnabled());

    // Checked in the program, it is on again whatever Task Manager said.
    MarkInTaskManager(0x03);
    std::string error;
    ASSERT_TRUE(platform::SetStartAtLogin(true, error)) << error;
    EXPECT_TRUE(platform::IsStartAtLoginEnabled());
}

} // namespace
