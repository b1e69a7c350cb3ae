// The settings store on Windows: one REG_DWORD value per setting under
// HKEY_CURRENT_USER\Software\Pausewell\, the key opened and closed again for every value.
#include "platform/Platform.h"

#include <windows.h>

#include <string>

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

    // The system's error code; ERROR_SUCCESS when the key is open.
    LONG Open(REGSAM access) {
        return Take(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, access, &handle));
    }

    LONG Create(REGSAM access) {
        DWORD disposition = 0;
        return Take(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, access, nullptr, &handle,
                                    &disposition));
    }

    HKEY get() const { return handle; }

private:
    // The handle is undefined after a failed call; keep it only on success.
    LONG Take(LONG result) {
        if (result != ERROR_SUCCESS)
            handle = nullptr;
        return result;
    }

    HKEY handle = nullptr;
};

} // namespace

bool ReadIntSetting(const std::string& name, int32_t& value) {
    RegistryKey key;
    if (key.Open(KEY_QUERY_VALUE) != ERROR_SUCCESS)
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

namespace {

// The first failure of a write while a batch is open (ERROR_SUCCESS when none failed).
int batchesOpen = 0;
LONG firstBatchFailure = ERROR_SUCCESS;

// The system's text for an error code, without the line end it comes with.
std::string ErrorText(LONG code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

LONG WriteValue(const std::string& name, int32_t value) {
    RegistryKey key;
    LONG result = key.Open(KEY_WRITE | KEY_QUERY_VALUE);
    if (result != ERROR_SUCCESS)
        result = key.Create(KEY_WRITE);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&data), sizeof data);
}

} // namespace

bool WriteIntSetting(const std::string& name, int32_t value) {
    const LONG result = WriteValue(name, value);
    if (result != ERROR_SUCCESS && batchesOpen > 0 && firstBatchFailure == ERROR_SUCCESS)
        firstBatchFailure = result;
    return result == ERROR_SUCCESS;
}

// The registry keeps each value on its own; there is nothing to gather or to read once, only
// the failures to tell.
SettingsWriteBatch::SettingsWriteBatch() {
    ++batchesOpen;
}

SettingsWriteBatch::~SettingsWriteBatch() {
    if (!finished)
        Finish();
}

std::string SettingsWriteBatch::Finish() {
    finished = true;
    if (--batchesOpen > 0)
        return "";
    const LONG failure = firstBatchFailure;
    firstBatchFailure = ERROR_SUCCESS;
    return failure == ERROR_SUCCESS ? "" : ErrorText(failure);
}
SettingsReadBatch::SettingsReadBatch() = default;
SettingsReadBatch::~SettingsReadBatch() = default;

} // namespace platform
