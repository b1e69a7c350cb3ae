// Where the user's configuration lives outside Windows, for the files of the platform layer.
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; "" when the user has no home.
std::string UserConfigFolder();

} // namespace platform
