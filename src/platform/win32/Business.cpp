// What Windows tells of the user's business, asked when needed (nothing here tells of its
// changes): the shell's notification state (a full-screen program, a presentation, quiet time)
// and the capability access manager's record of the webcam in use.
#include "platform/Platform.h"

#include <windows.h>

#include <shellapi.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

const wchar_t* const kWebcamConsentKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam";

// Closes an open registry key when it goes out of scope.
class RegistryKey {
public:
    RegistryKey(HKEY parent, const wchar_t* name) {
        if (RegOpenKeyExW(parent, name, 0, KEY_READ, &handle) != ERROR_SUCCESS)
            handle = nullptr;
    }
    ~RegistryKey() {
        if (handle != nullptr)
            RegCloseKey(handle);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return handle; }

    // The names of its subkeys.
    std::vector<std::wstring> Subkeys() const {
        std::vector<std::wstring> names;
        wchar_t name[512];
        for (DWORD index = 0; handle != nullptr; ++index) {
            DWORD length = sizeof name / sizeof name[0];
            if (RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }

    // A 64-bit value; 0 when it is missing or of another size.
    uint64_t Quad(const wchar_t* name) const {
        uint64_t value = 0;
        DWORD size = sizeof value;
        if (handle == nullptr ||
            RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size) != ERROR_SUCCESS ||
            size != sizeof value)
            return 0;
        return value;
    }

private:
    HKEY handle = nullptr;
};

// The record of a program that has started to use the webcam and not stopped.
bool UsesWebcamNow(HKEY parent, const std::wstring& program) {
    RegistryKey record(parent, program.c_str());
    return record.Quad(L"LastUsedTimeStart") != 0 && record.Quad(L"LastUsedTimeStop") == 0;
}

// Programs that are not packaged are recorded under their path, with # for each backslash.
std::wstring RecordNameOf(const std::wstring& path) {
    std::wstring name = path;
    for (wchar_t& character : name)
        if (character == L'\\')
            character = L'#';
    return name;
}

std::wstring OwnProgramPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    return std::wstring(path, length);
}

bool IsWebcamInUse() {
    RegistryKey webcam(HKEY_CURRENT_USER, kWebcamConsentKey);
    const std::wstring own = RecordNameOf(OwnProgramPath());
    for (const std::wstring& program : webcam.Subkeys()) {
        if (program != L"NonPackaged") {
            if (UsesWebcamNow(webcam.get(), program))
                return true;
            continue;
        }
        RegistryKey unpackaged(webcam.get(), program.c_str());
        for (const std::wstring& path : unpackaged.Subkeys())
            if (_wcsicmp(path.c_str(), own.c_str()) != 0 && UsesWebcamNow(unpackaged.get(), path))
                return true;
    }
    return false;
}

// The program of the window in front, by its file's name; none when it is this program's own.
std::optional<std::string> ForegroundProgram() {
    DWORD processId = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &processId);
    if (processId == GetCurrentProcessId())
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return std::string();
    wchar_t path[MAX_PATH * 4];
    DWORD length = sizeof path / sizeof path[0];
    const bool named = QueryFullProcessImageNameW(process, 0, path, &length) != FALSE;
    CloseHandle(process);
    if (!named)
        return std::string();
    return wxFileName(wxString(path, length)).GetName().utf8_string();
}

using QueryNotificationStateFn = HRESULT(WINAPI*)(QUERY_USER_NOTIFICATION_STATE*);

} // namespace

void ListenForBusiness(bool) {}

BusyState QueryBusiness() {
    BusyState state;
    // Looked up at run time: systems before Vista lack it.
    static const auto queryNotificationState =
        reinterpret_cast<QueryNotificationStateFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("SHELL32.DLL"), "SHQueryUserNotificationState")));
    QUERY_USER_NOTIFICATION_STATE notificationState = QUNS_ACCEPTS_NOTIFICATIONS;
    if (queryNotificationState != nullptr && queryNotificationState(&notificationState) == S_OK) {
        switch (notificationState) {
        case QUNS_BUSY:
        case QUNS_RUNNING_D3D_FULL_SCREEN:
        case QUNS_PRESENTATION_MODE:
            if (std::optional<std::string> program = ForegroundProgram()) {
                state.fullScreen = true;
                state.fullScreenProgram = *program;
            }
            break;
        case QUNS_QUIET_TIME:
            state.doNotDisturb = true;
            break;
        default:
            break;
        }
    }
    state.cameraInUse = IsWebcamInUse();
    return state;
}

} // namespace platform
