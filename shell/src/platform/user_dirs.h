#pragma once
// The user's own folders as the system names them.
#include <filesystem>
#include <optional>

namespace veltrane::platform {

// $HOME when it is set and not empty, else the home folder of the user's account; nothing when
// neither is known.
std::optional<std::filesystem::path> home_dir();

// The user's private folder for sockets and locks that live as long as the login
// ($XDG_RUNTIME_DIR); nothing when it is unset or not an absolute path.
std::optional<std::filesystem::path> runtime_dir();

}  // namespace veltrane::platform
