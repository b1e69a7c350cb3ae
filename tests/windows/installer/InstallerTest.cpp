// The setup program that CPack makes (installer/ in the build folder), under Wine: silent
// installations for all users and for the user alone, the installed program started from the
// target of its Start-menu shortcut, and silent uninstallations.
#include "../program/ProgramWindows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

namespace {

using namespace program_windows;

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pausewell";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kSettingsKey[] = L"Software\\Pausewell";

constexpr int kRemainingTimeId = 1024; // editRemainingTime
constexpr int kAboutButtonId = 1055;   // cbAbout
constexpr int kLicenseId = 1009;       // the About dialog's license text
constexpr int kCloseAboutId = 1003;    // the About dialog's "Close"
constexpr int kQuitButtonId = 1048;    // btnExit
constexpr int kStartAtLoginId = 1062;  // cbStartAtLogin

std::wstring FolderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

// The setup program in the build folder's installer/, the one folder up from the tests.
std::wstring SetupProgram() {
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    const std::wstring folder = FolderOf(FolderOf(std::wstring(buffer, length))) + L"\\installer";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\pausewell-*.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    FindClose(search);
    return folder + L"\\" + found.cFileName;
}

// Runs a command line to its end; its exit code, or -1 when it did not start or end in time.
long RunToItsEnd(std::wstring commandLine, const std::wstring& folder = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return -1;
    DWORD exitCode = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, kPatienceMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(exitCode);
}

// A string value of the registry; "" when it is missing.
std::wstring ReadString(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

bool KeyExists(HKEY root, const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring KnownFolder(int folder) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// What a shortcut starts, and in which folder; empty when it cannot be read.
struct ShortcutTarget {
    std::wstring program;
    std::wstring folder;
};
ShortcutTarget TargetOf(const std::wstring& link) {
    ShortcutTarget target;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)))
                target.program = path;
            if (SUCCEEDED(shellLink->GetWorkingDirectory(path, MAX_PATH)))
                target.folder = path;
        }
        file->Release();
    }
    shellLink->Release();
    return target;
}

// Starts the program, checks that its "Start at login" shows what the setup program chose, opens
// its About dialog and reads the license there, and quits it.
void StartShowLicenseAndQuit(const ShortcutTarget& target, bool startsWithWindows) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + target.program + L"\"";
    ASSERT_TRUE(CreateProcessW(target.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               0, nullptr, target.folder.empty() ? nullptr : target.folder.c_str(),
                               &startup, &process))
        << "error " << GetLastError();
    const DWORD id = process.dwProcessId;
    EXPECT_TRUE(WaitFor([&] { return ControlOfProcess(id, kRemainingTimeId) != nullptr; }))
        << "the main window";
    if (HWND startAtLogin = ControlOfProcess(id, kStartAtLoginId)) {
        DWORD_PTR state = BST_INDETERMINATE;
        SendMessageTimeoutW(startAtLogin, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs,
                            &state);
        EXPECT_EQ(state, startsWithWindows ? BST_CHECKED : BST_UNCHECKED) << "Start at login";
    } else {
        ADD_FAILURE() << "no Start at login";
    }
    HWND aboutButton = ControlOfProcess(id, kAboutButtonId);
    EXPECT_NE(aboutButton, nullptr);
    if (aboutButton != nullptr) {
        Click(aboutButton);
        HWND about = nullptr;
        std::string license;
        EXPECT_TRUE(WaitFor([&] {
            about = TopWindowOfProcess(id, "About");
            HWND text = about != nullptr ? ControlIn(about, kLicenseId) : nullptr;
            license = text != nullptr ? TextOf(text) : "";
            return !license.empty();
        })) << "the About dialog with its license";
        EXPECT_EQ(license.rfind("MIT License", 0), 0u) << "shown: " << license;
        if (HWND close = about != nullptr ? ControlIn(about, kCloseAboutId) : nullptr)
            Click(close);
        EXPECT_TRUE(WaitFor([&] { return TopWindowOfProcess(id, "About") == nullptr; }))
            << "the About dialog closes";
    }
    HWND quit = ControlOfProcess(id, kQuitButtonId);
    EXPECT_NE(quit, nullptr);
    if (quit != nullptr)
        Click(quit);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, kPatienceMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        setup = SetupProgram();
        ASSERT_FALSE(setup.empty()) << "no pausewell-*.exe in installer/ (cpack -G NSIS)";
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        CoUninitialize();
    }
    std::wstring setup;
};

TEST_F(Installer, InstallsRunsAndUninstallsCleanly) {
    struct Case {
        const char* name;
        const wchar_t* installOptions;
        HKEY root;     // where the Apps & features entry goes
        int startMenu; // the Start menu's programs folder of the installation
        bool startWithWindows;
        const wchar_t* uninstallOptions;
        bool settingsStay;
    };
    const Case cases[] = {
        {"for all users", L"/S", HKEY_LOCAL_MACHINE, CSIDL_COMMON_PROGRAMS, false, L"/S", true},
        {"for the user alone, starting with Windows", L"/S /CurrentUser /AUTOSTART",
         HKEY_CURRENT_USER, CSIDL_PROGRAMS, true, L"/S /REMOVESETTINGS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunToItsEnd(L"\"" + setup + L"\" " + c.installOptions), 0);

        // The entry in Apps & features, with the version and the uninstaller.
        const std::wstring folder = ReadString(c.root, kUninstallKey, L"InstallLocation");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(ReadString(c.root, kUninstallKey, L"DisplayName"), L"Pausewell");
        EXPECT_EQ(ReadString(c.root, kUninstallKey, L"DisplayVersion"), L"1.0.2.56");
        const std::wstring uninstall = ReadString(c.root, kUninstallKey, L"UninstallString");
        EXPECT_EQ(uninstall.rfind(L"\"" + folder + L"\\Uninstall.exe\"", 0), 0u);
        EXPECT_TRUE(Exists(folder + L"\\pausewell.exe"));
        EXPECT_TRUE(Exists(folder + L"\\license.txt"));
        // The catalogs of every language, and the toolkit's own where Debian ships one.
        for (const wchar_t* language : {L"cs", L"de", L"es", L"fr", L"it", L"ja", L"nl", L"pl",
                                        L"pt_BR", L"ru", L"uk", L"zh_CN"})
            EXPECT_TRUE(Exists(folder + L"\\locale\\" + language + L"\\LC_MESSAGES\\pausewell.mo"))
                << "the catalog of " << language;
        EXPECT_TRUE(Exists(folder + L"\\locale\\de\\LC_MESSAGES\\wxstd-3.2.mo"));

        const std::wstring shortcut = KnownFolder(c.startMenu) + L"\\Pausewell.lnk";
        ASSERT_TRUE(Exists(shortcut));
        const ShortcutTarget target = TargetOf(shortcut);
        EXPECT_EQ(target.program, folder + L"\\pausewell.exe");

        const std::wstring autostart = ReadString(HKEY_CURRENT_USER, kRunKey, L"Pausewell");
        EXPECT_EQ(autostart, c.startWithWindows ? L"\"" + folder + L"\\pausewell.exe\"" : L"");

        StartShowLicenseAndQuit(target, c.startWithWindows);
        ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, kSettingsKey)) << "the program saved its settings";

        // The uninstaller goes on from a copy of itself and leaves at once.
        ASSERT_EQ(RunToItsEnd(uninstall + L" " + c.uninstallOptions), 0);
        EXPECT_TRUE(WaitFor([&] { return !Exists(folder) && !KeyExists(c.root, kUninstallKey); }))
            << "the folder and the entry go";
        EXPECT_FALSE(Exists(shortcut));
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kRunKey, L"Pausewell"), L"");
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kSettingsKey), c.settingsStay);
    }
}

} // namespace
