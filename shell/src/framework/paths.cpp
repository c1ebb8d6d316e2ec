/*
 * Resolves the application's per-user data and state folders. Both public functions ask one helper
 * for an XDG base folder and append the identifier to it. An error from the helper, when no home
 * folder is known, is passed back unchanged.
 */
#include "framework/paths.h"

#include <cstdlib>

namespace veltrane::fw {

namespace {

// An XDG base variable counts only when it holds an absolute path.
Result<std::filesystem::path> base(const char* variable, const char* fallback, const platform::UserDirs& dirs) {
  // An unset or empty variable, or a relative one, falls back to the home folder. With home
  // /home/u, app_data_dir("app") then yields /home/u/.local/share/app.
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
  const auto home = dirs.home();
  if (!home) return fail("the home folder is unknown (HOME is not set)");
  return *home / fallback;
}

}  // namespace

Result<std::filesystem::path> app_data_dir(const std::string& identifier, const platform::UserDirs& dirs) {
  auto b = base("XDG_DATA_HOME", ".local/share", dirs);
  if (!b) return b;
  return *b / identifier;
}

Result<std::filesystem::path> app_state_dir(const std::string& identifier, const platform::UserDirs& dirs) {
  auto b = base("XDG_STATE_HOME", ".local/state", dirs);
  if (!b) return b;
  return *b / identifier;
}

}  // namespace veltrane::fw
