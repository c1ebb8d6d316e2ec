#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace veltrane::platform {

std::optional<std::filesystem::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::filesystem::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<std::filesystem::path> runtime_dir() {
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v == '/') return std::filesystem::path(v);
  return std::nullopt;
}

}  // namespace veltrane::platform
