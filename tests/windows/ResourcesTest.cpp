// The resources of the program file and of this test program, which carries the same ones: the
// version information and the manifest, read back through the system. (The icons by name are
// tested with the windows, in the GUI suite.)
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The program file, built beside the tests' folder.
std::string ProgramFile() {
    std::string tests = platform::ProgramFilePath();
    std::string testsFolder = tests.substr(0, tests.find_last_of('\\'));
    return testsFolder.substr(0, testsFolder.find_last_of('\\') + 1) + "pausewell.exe";
}

// The system's version library, loaded for the test's reading of the program file.
class VersionInformation : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryA("VERSION.DLL");
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override { FreeLibrary(library); }

    static std::vector<char> Block(const std::string& file) {
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
        std::vector<char> block(size);
        if (size == 0 || !GetFileVersionInfoA(file.c_str(), handle, size, block.data()))
            block.clear();
        return block;
    }

    static std::string Text(std::vector<char>& block, const std::string& name) {
        char* text = nullptr;
        UINT length = 0;
        std::string path = "\\StringFileInfo\\040904B0\\" + name;
        if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            return "(missing)";
        return std::string(text);
    }

    HMODULE library = nullptr;
};

TEST_F(VersionInformation, ProgramFileCarriesTheReleaseNumbersAndTexts) {
    std::vector<char> block = Block(ProgramFile());
    ASSERT_FALSE(block.empty()) << ProgramFile();

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(56, 2));

    EXPECT_EQ(Text(block, "FileVersion"), "1.0");
    EXPECT_EQ(Text(block, "ProductVersion"), "1.0");
    EXPECT_EQ(Text(block, "FileDescription"), "Pausewell");
    EXPECT_EQ(Text(block, "InternalName"), "Pausewell");
    EXPECT_EQ(Text(block, "ProductName"), "Pausewell");
    EXPECT_EQ(Text(block, "OriginalFilename"), "pausewell.exe");
    EXPECT_EQ(Text(block, "CompanyName"), "");
    EXPECT_EQ(Text(block, "LegalCopyright"), "Copyright (c) 2026 The Pausewell developers");
    EXPECT_EQ(Text(block, "LegalTrademarks"), "developers@pausewell.example.org");
}

TEST_F(VersionInformation, IsReadBackFromTheRunningProgram) {
    EXPECT_EQ(platform::ProgramFileVersion(), std::optional<std::string>("1.0.2.56"));
}

// A path in UTF-8 as the system's wide functions take it; "" when it is not UTF-8.
std::wstring Wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), length);
    return wide;
}

TEST(ProgramFile, IsTheFullPathOfTheRunningProgram) {
    std::string path = platform::ProgramFilePath();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\");
    EXPECT_EQ(path.substr(path.size() - 4), ".exe");
    EXPECT_NE(GetFileAttributesW(Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The same from a folder whose name has a letter beyond ASCII: a copy of this test program runs
// the test above there.
TEST(ProgramFile, IsTheFullPathInAFolderNamedBeyondAscii) {
    std::vector<wchar_t> self(32768);
    ASSERT_NE(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())), 0u);
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring folder =
        std::wstring(temp) + L"pausewell-Zo\u00EB-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring copy = folder + L"\\tests.exe";
    ASSERT_TRUE(CopyFileW(self.data(), copy.c_str(), FALSE));

    std::wstring commandLine =
        L"\"" + copy + L"\" --gtest_filter=ProgramFile.IsTheFullPathOfTheRunningProgram";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    DWORD exitCode = 1;
    if (CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &child)) {
        WaitForSingleObject(child.hProcess, 60000);
        GetExitCodeProcess(child.hProcess, &exitCode);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(exitCode, 0u);
}

// The manifest: resource type 24, ID 1, asking for the version-6 common controls and declaring
// the program aware of each monitor's DPI, with the older forms for older systems.
TEST(Manifest, AsksForVersionSixCommonControlsAndIsDpiAware) {
    HMODULE program = LoadLibraryExA(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC resource = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(resource, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(program, resource)));
    std::string manifest(data, SizeofResource(program, resource));
    FreeLibrary(program);
    EXPECT_NE(manifest.find("name=\"Pausewell\" version=\"1.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("<description>Pausewell</description>"), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos);
    EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                            "WindowsSettings\">true/pm</dpiAware>"),
              std::string::npos);
}

} // namespace
