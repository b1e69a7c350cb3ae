// The settings store on Windows: one REG_DWORD value per setting under
// HKEY_CURRENT_USER\Software\Pausewell\, the key opened and closed again for every value.
#include "platform/Platform.h"

#include <windows.h>

namespace platform {
namespace {

const char* const kSettingsKey = "Software\\Pausewell\\";

// Closes an open registry key when it goes out of scope.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (handle != nullptr)
            RegCloseKey(handle);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Open(REGSAM access) {
        return Take(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, access, &handle));
    }

    bool Create(REGSAM access) {
        DWORD disposition = 0;
        return Take(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, access, nullptr, &handle,
                                    &disposition));
    }

    HKEY get() const { return handle; }

private:
    // The handle is undefined after a failed call; keep it only on success.
    bool Take(LONG result) {
        if (result == ERROR_SUCCESS)
            return true;
        handle = nullptr;
        return false;
    }

    HKEY handle = nullptr;
};

} // namespace

bool ReadIntSetting(const std::string& name, int32_t& value) {
    RegistryKey key;
    if (!key.Open(KEY_QUERY_VALUE))
        return false;
    // Data shorter than 4 bytes fills the low bytes; the others stay 0.
    DWORD data = 0;
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&data), &size);
    if (result != ERROR_SUCCESS || size > sizeof data)
        return false;
    value = static_cast<int32_t>(data);
    return true;
}

bool WriteIntSetting(const std::string& name, int32_t value) {
    RegistryKey key;
    if (!key.Open(KEY_WRITE | KEY_QUERY_VALUE) && !key.Create(KEY_WRITE))
        return false;
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

// The registry keeps each value on its own; there is nothing to gather or to read once.
SettingsWriteBatch::SettingsWriteBatch() = default;
SettingsWriteBatch::~SettingsWriteBatch() = default;
SettingsReadBatch::SettingsReadBatch() = default;
SettingsReadBatch::~SettingsReadBatch() = default;

} // namespace platform
