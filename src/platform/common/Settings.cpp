#include "platform/Platform.h"

namespace platform {

bool ReadIntSetting(const std::string&, int32_t&) { return false; }

bool WriteIntSetting(const std::string&, int32_t) { return false; }

SettingsWriteBatch::SettingsWriteBatch() = default;
SettingsWriteBatch::~SettingsWriteBatch() = default;

} // namespace platform
