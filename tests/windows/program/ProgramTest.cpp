// The real program under Wine: it starts, shows its window, counts down the working period once
// a second, and its "Quit" button ends it with the settings saved; a second start hands over to
// it and ends.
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

// Starts the program from its folder; false with the system's error when it cannot.
bool StartProgram(PROCESS_INFORMATION& process) {
    std::string program = ProgramFile();
    std::string folder = program.substr(0, program.find_last_of('\\'));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::vector<char> commandLine(program.begin(), program.end());
    commandLine.push_back('\0');
    return CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process) != FALSE;
}

// Ends the process if it still runs, and lets go of it.
void EndProcess(PROCESS_INFORMATION& process) {
    if (process.hProcess == nullptr)
        return;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, kPatienceMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    process = PROCESS_INFORMATION{};
}

class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell");
        ASSERT_TRUE(StartProgram(process)) << ProgramFile() << ": error " << GetLastError();
    }

    void TearDown() override {
        // Ended before the next test starts the program: a start while it still runs would
        // hand over to it and end.
        EndProcess(process);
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
    })) << "shown: "
        << TextOf(remaining);
    std::string later;
    ASSERT_TRUE(WaitFor([&] {
        later = TextOf(remaining);
        return later != first && later.rfind("0:44:", 0) == 0;
    })) << "still "
        << first;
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

TEST_F(RunningProgram, ASecondStartBringsTheWindowBackAndEndsWhileTheFirstIsHeld) {
    HWND remaining = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        remaining = ControlOfProcess(process.dwProcessId, kRemainingTimeId);
        return remaining != nullptr;
    })) << "the main window with its remaining-time box";
    HWND window = GetAncestor(remaining, GA_ROOT);
    // Closed, the window goes to the notification area, or is minimized where there is none.
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(window) || IsIconic(window); }))
        << "the window stays";

    // The first program's GUI thread is held, as a busy or hung program's: the second start
    // must not wait for it.
    ASSERT_NE(SuspendThread(process.hThread), static_cast<DWORD>(-1));
    PROCESS_INFORMATION second{};
    ASSERT_TRUE(StartProgram(second)) << "error " << GetLastError();
    const ULONGLONG started = GetTickCount64();
    const DWORD waited = WaitForSingleObject(second.hProcess, 10000);
    const ULONGLONG took = GetTickCount64() - started;
    DWORD exitCode = 1;
    GetExitCodeProcess(second.hProcess, &exitCode);
    EndProcess(second);
    ResumeThread(process.hThread);
    ASSERT_EQ(waited, WAIT_OBJECT_0)
        << "the second start did not end: it waits, or runs as a second scheduler";
    EXPECT_LT(took, 2000u) << "the second start took its time";
    EXPECT_EQ(exitCode, 0u);

    // Once the first goes on, it has its window back, and counts on.
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window) && !IsIconic(window); }))
        << "the window did not come back";
    const std::string before = TextOf(remaining);
    EXPECT_TRUE(WaitFor([&] { return TextOf(remaining) != before; })) << "still " << before;
}

} // namespace
