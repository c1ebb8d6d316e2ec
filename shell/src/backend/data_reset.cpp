/*
 * Wipes the application data folder, or only its models folder, together with the Whisper entries
 * of the speech-model cache. The deletion is packed as work handed to the quit or restart
 * callback, so it runs only after the pages have answered. Inside that work the sidecar is stopped
 * and the service port freed before anything is deleted. remove_dir_checked refuses empty and root
 * paths, and logs each outcome without failing.
 */
#include "backend/data_reset.h"

#include <cstdlib>

#include "backend/text.h"

namespace veltrane::backend {
namespace fs = std::filesystem;

void remove_dir_checked(const fs::path& path, const Log& log) {
  const fs::path normal = path.lexically_normal();
  // A normalised path that has a root and nothing after it is a root, so "/" or "/a/.." is
  // refused.
  if (path.empty() || (normal.has_root_path() && normal.relative_path().empty())) {
    log(LogLevel::Warn, "reset_app_data: refusing to delete suspicious path " + path.string());
    return;
  }
  std::error_code ec;
  // symlink_status checks the link itself rather than its target. A missing path or a status error
  // returns silently.
  const auto status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return;
  fs::remove_all(path, ec);
  if (ec) {
    log(LogLevel::Warn, "reset_app_data: failed to remove " + path.string() + ": " + ec.message());
  } else {
    log(LogLevel::Info, "reset_app_data: removed " + path.string());
  }
}

std::optional<fs::path> speech_model_hub_dir(const platform::UserDirs& dirs) {
  // A set HF_HOME wins even when empty, which gives the relative path "hub".
  if (const char* hf_home = std::getenv("HF_HOME")) return fs::path(hf_home) / "hub";
  const auto home = dirs.home();
  if (!home) return std::nullopt;
  return *home / ".cache" / "huggingface" / "hub";
}

void wipe_whisper_cache(const platform::UserDirs& dirs, const Log& log) {
  const auto hub = speech_model_hub_dir(dirs);
  if (!hub) return;
  std::error_code ec;
  fs::directory_iterator it(*hub, ec);
  if (ec) return;
  std::vector<fs::path> doomed;
  // A read error stops the scan. Matches are collected first and deleted after, so the folder is
  // not changed while it is being iterated.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = utf8_lossy(it->path().filename().string());
    // Case-sensitive: "models--x--whisper-base" matches, "models--x--Whisper" does not.
    if (name.rfind("models--", 0) == 0 && name.find("whisper") != std::string::npos) {
      doomed.push_back(it->path());
    }
  }
  for (const auto& path : doomed) remove_dir_checked(path, log);
}

std::optional<std::string> reset_app_data(const ResetRequest& request, const ResetSteps& steps,
                                          const Log& log) {
  std::string error;
  const auto data_dir = steps.data_dir(error);
  // With no data folder the service is still stopped, but nothing is deleted and the program keeps
  // running.
  if (!data_dir) {
    steps.stop_sidecar();
    steps.free_service_port();
    return error;
  }
  // The work copies everything it uses, because it runs later, during the end.
  auto work = [request, steps, log, dir = *data_dir] {
    steps.stop_sidecar();
    steps.free_service_port();
    // wipe_all takes precedence over wipe_models. With neither set, only the service is stopped
    // before the quit or restart.
    if (request.wipe_all) {
      remove_dir_checked(dir, log);
      wipe_whisper_cache(*steps.user_dirs, log);
    } else if (request.wipe_models) {
      remove_dir_checked(dir / "models", log);
      wipe_whisper_cache(*steps.user_dirs, log);
    }
  };
  // False means the program is already ending, so the work never runs.
  const bool taken = request.quit ? steps.quit(work) : steps.restart(work);
  if (!taken) return std::string(kResetWhileEnding);
  return std::nullopt;
}

}  // namespace veltrane::backend
