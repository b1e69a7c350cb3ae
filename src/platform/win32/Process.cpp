#include "platform/Platform.h"

#include <windows.h>

#include <vector>

namespace platform {
void PrepareToolkit() {}

// Windows asks a GUI program to end through its windows (the end of the session), which the
// toolkit delivers itself; there are no signals to watch.
void WatchQuitSignals(std::function<void()>) {}

void WatchDisplayLoss(std::function<void()>) {}

void WatchSystemResume(std::function<void()>) {}

// Nothing is left on its way: a balloon's call to the shell needs no answer once the program
// ends.
void FinishPendingRequests() {}

std::string ProgramFilePath() {
    // Asked in UTF-16 and handed on in UTF-8, as the callers take every path: the ANSI code page
    // cannot name every folder. The buffer grows until the whole path fits; the call does not
    // terminate a cut-off path.
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(length),
                                         nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(length), path.data(), size,
                        nullptr, nullptr);
    return path;
}

void* GetInstanceHandle() { return GetModuleHandleA(nullptr); }

uint32_t GetTickCount() { return ::GetTickCount(); }

// The interrupt time without the time asleep, as CLOCK_MONOTONIC is on Linux: a suspend holds
// the schedule up rather than passing through it.
int64_t MonotonicMilliseconds() {
    ULONGLONG hundredsOfNanoseconds = 0;
    QueryUnbiasedInterruptTime(&hundredsOfNanoseconds);
    return static_cast<int64_t>(hundredsOfNanoseconds / 10000);
}

uint32_t GetLastError() { return ::GetLastError(); }

OsVersion QueryOsVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info); // 148 bytes
    using GetVersionExFn = BOOL(WINAPI*)(OSVERSIONINFOA*);
    // Looked up at run time: the call is deprecated in the headers but still answers.
    auto query = reinterpret_cast<GetVersionExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "GetVersionExA")));
    if (query != nullptr)
        query(&info);
    return OsVersion{info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion};
}

} // namespace platform
