// Where the launcher looks for the Python runtime that runs the analysis service.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::launcher {

// Folder name of the last candidate: "python-" and the target triple of this build.
inline constexpr const char* kTripleRuntimeName = "python-x86_64-unknown-linux-gnu";

// The runtime's files relative to its root.
std::filesystem::path interpreter_path(const std::filesystem::path& root);
std::filesystem::path site_packages_path(const std::filesystem::path& root);

// The candidate runtime roots in search order. `resources_dir` is the value of
// VELTRANE_RESOURCES_DIR when it is usable (set, UTF-8, not empty).
std::vector<std::filesystem::path> runtime_candidates(
    const std::filesystem::path& launcher_dir,
    const std::optional<std::string>& resources_dir);

// The first candidate whose interpreter is a regular file (links followed).
std::optional<std::filesystem::path> find_python_runtime(
    const std::vector<std::filesystem::path>& candidates);

// PYTHONPATH for the service: site-packages, the root, then the inherited value when
// there is one, joined by ':'.
std::string compose_python_path(const std::filesystem::path& root,
                                const std::optional<std::string>& inherited);

// An environment variable counted as present only when set, UTF-8 and not empty.
std::optional<std::string> usable_env(const char* name);

}  // namespace veltrane::launcher
