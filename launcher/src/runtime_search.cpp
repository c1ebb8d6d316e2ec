/*
 * Builds the ordered list of runtime roots to probe, picks the first whose python/bin/python3 is a
 * regular file, and composes the service's PYTHONPATH from the chosen root. usable_env screens
 * environment values so that an unset, empty or non-UTF-8 variable all count as absent.
 */
#include "runtime_search.h"

#include <sys/stat.h>

#include <cstdlib>

#include "utf8.h"

namespace fs = std::filesystem;

namespace veltrane::launcher {

fs::path interpreter_path(const fs::path& root) { return root / "python" / "bin" / "python3"; }

fs::path site_packages_path(const fs::path& root) {
  return root / "venv" / "lib" / "python3.11" / "site-packages";
}

std::vector<fs::path> runtime_candidates(const fs::path& launcher_dir,
                                         const std::optional<std::string>& resources_dir) {
  std::vector<fs::path> candidates;
  // The resources folder goes first, so VELTRANE_RESOURCES_DIR wins over every folder next to the
  // launcher. An empty string here would become the relative "python-runtime" of the working
  // folder, so it must arrive as nullopt.
  if (resources_dir) candidates.push_back(fs::path(*resources_dir) / "python-runtime");
  candidates.push_back(launcher_dir / "python-runtime");
  candidates.push_back(launcher_dir / "resources" / "python-runtime");
  // The root folder has no parent ("/".parent_path() is "/" itself).
  if (launcher_dir.has_relative_path()) {
    // For "/opt/app" this adds "/opt/resources/python-runtime". For "/" it is skipped, leaving
    // four candidates with a resources folder and three without.
    candidates.push_back(launcher_dir.parent_path() / "resources" / "python-runtime");
  }
  candidates.push_back(launcher_dir / kTripleRuntimeName);
  return candidates;
}

std::optional<fs::path> find_python_runtime(const std::vector<fs::path>& candidates) {
  for (const auto& root : candidates) {
    struct stat st {};
    // ::stat follows symbolic links, so a link to a regular file counts. A dangling link (stat
    // fails) or a folder in the interpreter's place is skipped. Whether the file is executable is
    // not checked.
    if (::stat(interpreter_path(root).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return root;
  }
  return std::nullopt;
}

std::string compose_python_path(const fs::path& root, const std::optional<std::string>& inherited) {
  // Example: root "/r" with inherited "/opt/a" gives
  // "/r/venv/lib/python3.11/site-packages:/r:/opt/a". An empty inherited string would leave a
  // trailing ':'.
  std::string value = site_packages_path(root).native() + ":" + root.native();
  if (inherited) value += ":" + *inherited;
  return value;
}

std::optional<std::string> usable_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value and one with ill-formed UTF-8 are both treated like an unset variable.
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace veltrane::launcher
