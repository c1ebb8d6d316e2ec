#pragma once
// The per-user folders of the application, following the XDG base directories.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/user_dirs.h"

namespace veltrane::fw {

// $XDG_DATA_HOME (default ~/.local/share) / identifier. A base variable counts only when it holds
// an absolute path; the home folder is the one `dirs` names (this process's user's unless given).
// An error when neither is known.
Result<std::filesystem::path> app_data_dir(const std::string& identifier,
                                           const platform::UserDirs& dirs = platform::system_user_dirs());
// $XDG_STATE_HOME (default ~/.local/state) / identifier: window state; logs under "logs"
Result<std::filesystem::path> app_state_dir(const std::string& identifier,
                                            const platform::UserDirs& dirs = platform::system_user_dirs());

}  // namespace veltrane::fw
