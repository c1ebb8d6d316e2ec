#pragma once
// The user's own folders as the system names them.
#include <filesystem>
#include <optional>

namespace veltrane::platform {

class UserDirs {
 public:
  virtual ~UserDirs() = default;
  // $HOME when it is set and not empty, else the home folder of the user's account; nothing when
  // neither is known.
  virtual std::optional<std::filesystem::path> home() const = 0;
};

// As this process's environment and the user's account have them.
const UserDirs& system_user_dirs();

}  // namespace veltrane::platform
