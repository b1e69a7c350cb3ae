// The real program under Wine: it starts, shows its window, counts down the working period once
// a second, and its "Quit" button ends it with the settings saved.
#include "ProgramWindows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace program_windows;

constexpr int kRemainingTimeId = 1024; // editRemainingTime
constexpr int kQuitButtonId = 1048;    // btnExit

std::string ProgramFile() {
    char buffer[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string tests(buffer, length);
    std::string testsFolder = tests.substr(0, tests.find_last_of('\\'));
    return testsFolder.substr(0, testsFolder.find_last_of('\\') + 1) + "pausewell.exe";
}

class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
        std::string program = ProgramFile();
        std::string folder = program.substr(0, program.find_last_of('\\'));
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::vector<char> commandLine(program.begin(), program.end());
        commandLine.push_back('\0');
        ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, folder.c_str(), &startup, &process))
            << program << ": error " << GetLastError();
    }

    void TearDown() override {
        if (process.hProcess == nullptr)
            return;
        // Ended before the next test starts the program: a start while it still runs would
        // hand over to it and end.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, kPatienceMs);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
    }

    PROCESS_INFORMATION process{};
};

TEST_F(RunningProgram, CountsAndQuitsSavingTheSettings) {
    HWND remaining = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        remaining = ControlOfProcess(process.dwProcessId, kRemainingTimeId);
        return remaining != nullptr;
    })) << "the main window with its remaining-time box";

    // A fresh start counts the default 45 minutes: 0:44:59, 0:44:58, ...
    std::string first;
    ASSERT_TRUE(WaitFor([&] {
        first = TextOf(remaining);
        return first.rfind("0:44:", 0) == 0;
    })) << "shown: " << TextOf(remaining);
    std::string later;
    ASSERT_TRUE(WaitFor([&] {
        later = TextOf(remaining);
        return later != first && later.rfind("0:44:", 0) == 0;
    })) << "still " << first;
    EXPECT_LT(later, first);

    HWND quit = ControlOfProcess(process.dwProcessId, kQuitButtonId);
    ASSERT_NE(quit, nullptr);
    Click(quit);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, kPatienceMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);

    // The end of the program saved the settings.
    DWORD workLength = 0;
    DWORD size = sizeof workLength;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Pausewell", "WorkLength", RRF_RT_DWORD,
                           nullptr, &workLength, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(workLength, 45u);
}

} // namespace
