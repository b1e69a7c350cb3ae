#include "platform/Platform.h"

#include <windows.h>

#include <vector>

namespace platform {

std::optional<std::string> ProgramFileVersion() {
    // Only where the version library is already loaded; it is not loaded for this.
    HMODULE versionLibrary = GetModuleHandleA("VERSION.DLL");
    if (versionLibrary == nullptr)
        return std::nullopt;
    using QueryValueFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    using GetInfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using GetInfoSizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    auto lookUp = [versionLibrary](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(versionLibrary, name));
    };
    auto queryValue = reinterpret_cast<QueryValueFn>(lookUp("VerQueryValueA"));
    auto getInfo = reinterpret_cast<GetInfoFn>(lookUp("GetFileVersionInfoA"));
    auto getInfoSize = reinterpret_cast<GetInfoSizeFn>(lookUp("GetFileVersionInfoSizeA"));
    if (queryValue == nullptr || getInfo == nullptr || getInfoSize == nullptr)
        return std::nullopt;

    // The ANSI functions take the path as the system names it in that code page.
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return std::string();
    DWORD handle = 0;
    DWORD size = getInfoSize(path, &handle);
    if (size == 0)
        return std::string();
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!getInfo(path, handle, size, block.data()) ||
        !queryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedLength) ||
        fixed == nullptr)
        return std::string();
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

} // namespace platform
