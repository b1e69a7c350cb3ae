// Start at login through the current user's Run key: the value the setup program's "Start with
// Windows" writes (res/installer/NSIS.template.in), so that both show the same.
#include "platform/Platform.h"

#include <windows.h>

#include <wx/log.h>
#include <wx/string.h>

#include <vector>

namespace platform {
namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager notes that the user disabled a Run value: the first byte of the value of
// the same name, odd when disabled.
const wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t kValueName[] = L"Pausewell";

class Key {
public:
    Key(const wchar_t* path, REGSAM access, bool create) {
        status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                        : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key);
    }
    ~Key() {
        if (status == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    LONG status = ERROR_SUCCESS;
    HKEY key = nullptr;
};

bool DisabledInTaskManager() {
    Key approved(kApprovedKey, KEY_QUERY_VALUE, false);
    if (approved.status != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> data(64);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(approved.key, kValueName, nullptr, nullptr, data.data(), &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return false;
    return (data[0] & 1) != 0;
}

// A value gone already counts as removed.
LONG RemoveValue(const wchar_t* path) {
    Key key(path, KEY_SET_VALUE, false);
    if (key.status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (key.status != ERROR_SUCCESS)
        return key.status;
    const LONG status = RegDeleteValueW(key.key, kValueName);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

bool Failed(LONG status, std::string& error) {
    if (status == ERROR_SUCCESS)
        return false;
    error = wxSysErrorMsgStr(static_cast<unsigned long>(status)).utf8_string();
    return true;
}

} // namespace

bool IsStartAtLoginEnabled() {
    Key run(kRunKey, KEY_QUERY_VALUE, false);
    if (run.status != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    if (RegQueryValueExW(run.key, kValueName, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return !DisabledInTaskManager();
}

bool SetStartAtLogin(bool enabled, std::string& error) {
    if (!enabled)
        return !Failed(RemoveValue(kRunKey), error);
    const std::string program = ProgramFilePath();
    if (program.empty())
        return !Failed(ERROR_FILE_NOT_FOUND, error);
    // Quoted, as the setup program writes it and as a path with blanks needs.
    const std::wstring command = L"\"" + wxString::FromUTF8(program).ToStdWstring() + L"\"";
    Key run(kRunKey, KEY_SET_VALUE, true);
    if (Failed(run.status, error))
        return false;
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    if (Failed(RegSetValueExW(run.key, kValueName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(command.c_str()), bytes),
               error))
        return false;
    // Turned on here, it is on whatever Task Manager said before.
    RemoveValue(kApprovedKey);
    return true;
}

} // namespace platform
