#include "framework/paths.h"

#include <cstdlib>

#include "platform/user_dirs.h"

namespace veltrane::fw {

namespace {

Result<std::filesystem::path> home() {
  if (auto h = platform::system_user_dirs().home()) return *h;
  return fail("the home folder is unknown (HOME is not set)");
}

// An XDG base variable counts only when it holds an absolute path.
Result<std::filesystem::path> base(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
  auto h = home();
  if (!h) return Error{h.error()};
  return *h / fallback;
}

}  // namespace

Result<std::filesystem::path> app_data_dir(const std::string& identifier) {
  auto b = base("XDG_DATA_HOME", ".local/share");
  if (!b) return b;
  return *b / identifier;
}

Result<std::filesystem::path> app_state_dir(const std::string& identifier) {
  auto b = base("XDG_STATE_HOME", ".local/state");
  if (!b) return b;
  return *b / identifier;
}

}  // namespace veltrane::fw
