#pragma once
// Deleting the user's data (all of it, or the downloaded models) so the next start seeds and
// starts everything afresh.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/log.h"
#include "platform/user_dirs.h"

namespace veltrane::backend {

// Deletes `path` with everything inside, refusing an empty path or a file system root.
// A path that does not exist is left alone. Failures are logged only.
void remove_dir_checked(const std::filesystem::path& path, const Log& log);

// The speech-model cache's "hub" folder: $HF_HOME/hub when HF_HOME is set (even empty), else
// ~/.cache/huggingface/hub of the home folder `dirs` names; nothing when neither HF_HOME nor a
// home folder is known.
std::optional<std::filesystem::path> speech_model_hub_dir(const platform::UserDirs& dirs);

// Deletes the cache entries whose names begin with "models--" and contain "whisper".
void wipe_whisper_cache(const platform::UserDirs& dirs, const Log& log);

// Page settings a reset keeps: the operator's saved themes, and the copies of sermons a console
// could not send on its way out (the next console sends them).
inline const std::vector<std::string> kKeptPageSettings = {"veltrane-theme-presets", "veltrane-unsent-sermon"};

struct ResetRequest {
  bool wipe_models = false;
  bool wipe_all = false;
  bool quit = false;
};

// What a reset needs of the rest of the program.
struct ResetSteps {
  std::function<void()> stop_sidecar;      // take the sidecar out of the managed state and kill it
  std::function<void()> free_service_port;  // kill whatever still listens on the service port
  // The application data directory, or nothing with the reason in the argument.
  std::function<std::optional<std::filesystem::path>(std::string& error)> data_dir;
  // End the program with exit code 0, or start a new instance and end this one. Both tell the
  // pages first and run `work` once they have answered, before anything else of the end. False
  // when the program is ending already for another reason: that end goes on and `work` never runs.
  std::function<bool(std::function<void()> work)> quit;
  std::function<bool(std::function<void()> work)> restart;
  // Whose home folder holds the speech-model cache.
  const platform::UserDirs* user_dirs = &platform::system_user_dirs();
};

// The answer to a reset asked for while the program is ending for another reason.
inline constexpr const char* kResetWhileEnding = "The program is already closing; nothing was reset.";

// Quits or restarts; once the pages have been told and have finished their work (a console saves
// its sermon), stops the service and deletes what was asked. The only error answered is an unknown
// data directory: then the service is stopped, nothing is deleted and the program keeps running;
// and a program that is ending already (kResetWhileEnding): then nothing is stopped or deleted.
std::optional<std::string> reset_app_data(const ResetRequest& request, const ResetSteps& steps,
                                          const Log& log);

}  // namespace veltrane::backend
