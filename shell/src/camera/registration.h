#pragma once
// Adding the virtual camera's filter to the system (and removing it): a small script runs one
// registration command per bundled build with administrator rights and records each exit code
// in a log, which is read back to tell the operator what happened.
#include "platform/camera_filter.h"
#include "platform/elevated_runner.h"
#include "platform/files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace veltrane::camera {

enum class LogLevel { Error, Warn, Info };
using Log = std::function<void(LogLevel, const std::string&)>;

// The two filter builds in the resource folder; a build is absent when its file is missing or
// empty.
struct FilterPaths {
    std::optional<std::string> x64, win32;
};
std::optional<std::string> find_softcam_dll(const std::filesystem::path& resource_dir,
                                            const std::string& build);
FilterPaths locate_softcam_dlls(const std::filesystem::path& resource_dir);

// Exit codes of the registration commands as the script recorded them.
struct RegistrationCodes {
    std::optional<int32_t> x64, win32;
    bool operator==(const RegistrationCodes& o) const { return x64 == o.x64 && win32 == o.win32; }
};

// At least one code, and every code present is 0.
bool camera_registration_ok(const RegistrationCodes& codes);
std::string camera_failure_message(const RegistrationCodes& codes);

// Single-quotes a word for POSIX sh.
std::string shell_quote(const std::string& word);

// The script: per present build runs its command and writes "x64=<code>" / "win32=<code>" to its
// standard output, which the runner points at the log.
std::string compose_registration_script(const FilterPaths& filters,
                                        const platform::CameraFilterRegistrar& registrar,
                                        bool unregister);

// The codes of the log's "x64=" and "win32=" lines (later lines win; a value that is not a
// 32-bit number clears the code); nothing when neither is there.
std::optional<RegistrationCodes> parse_registration_log(const std::string& text);

struct RegistrationRun {
    std::optional<std::string> error;        // the run could not take place
    std::optional<RegistrationCodes> codes;  // nothing: the script left no result (declined)
};

struct RegistrationContext {
    platform::ElevatedRunner& runner;
    const platform::CameraFilterRegistrar& registrar;
    std::filesystem::path temp_root;     // the private folder is made inside it
    std::function<uint64_t()> clock_ms;  // milliseconds since the Unix epoch
    platform::Files& files;              // makes the private folder and its files
};

// Writes the script and its log into a fresh private folder (mode 0700, files created
// exclusively), runs it elevated, reads the log and deletes the folder (also when the run is left
// to finish on its own: it holds both files, not their names). With both builds absent
// nothing is written or run and the answer is codes with neither present.
RegistrationRun run_registration_elevated(const FilterPaths& filters, bool unregister,
                                          const RegistrationContext& context);

struct VirtualCameraOutcome {
    bool registered = false;
    bool declined = false;
    std::optional<std::string> message;
    bool operator==(const VirtualCameraOutcome& o) const {
        return registered == o.registered && declined == o.declined && message == o.message;
    }
};
nlohmann::ordered_json to_json(const VirtualCameraOutcome& outcome);

VirtualCameraOutcome register_virtual_camera(const FilterPaths& filters,
                                             const RegistrationContext& context, const Log& log);
VirtualCameraOutcome unregister_virtual_camera(const FilterPaths& filters,
                                               const RegistrationContext& context,
                                               const Log& log);

// Milliseconds since the Unix epoch from the system clock (0 before the epoch).
uint64_t system_clock_ms();

}  // namespace veltrane::camera
