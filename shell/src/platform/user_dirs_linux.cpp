/*
 * Finds the home folder from $HOME, falling back to the account's password entry; empty values
 * count as unset. system_user_dirs returns one shared instance.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace veltrane::platform {

namespace {

class SystemUserDirs final : public UserDirs {
 public:
  std::optional<std::filesystem::path> home() const override {
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
    // getpwuid's result is static storage that a later call may overwrite, so it is copied into a
    // path at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::filesystem::path(pw->pw_dir);
    return std::nullopt;
  }
};

}  // namespace

const UserDirs& system_user_dirs() {
  static const SystemUserDirs dirs;
  return dirs;
}

}  // namespace veltrane::platform
