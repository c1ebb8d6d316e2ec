#pragma once
// The per-user folders of the application, following the XDG base directories.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace veltrane::fw {

// $XDG_DATA_HOME (default ~/.local/share) / identifier
Result<std::filesystem::path> app_data_dir(const std::string& identifier);
// $XDG_STATE_HOME (default ~/.local/state) / identifier: window state; logs under "logs"
Result<std::filesystem::path> app_state_dir(const std::string& identifier);

}  // namespace veltrane::fw
