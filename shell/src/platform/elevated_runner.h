#pragma once
// Running a script with administrator rights, after the system's approval prompt.
#include <memory>
#include <optional>
#include <string>

namespace veltrane::platform {

struct ElevatedRun {
    // Set when the elevation tool could not be started at all; nothing ran then.
    std::optional<std::string> launch_error;
    // The elevation tool's exit status (it does not tell a declined prompt from a failed script;
    // callers learn what happened from what the script itself wrote).
    int exit_code = -1;
};

class ElevatedRunner {
public:
    virtual ~ElevatedRunner() = default;
    // Runs the POSIX sh script at `script_path` elevated and waits for it (and for the prompt).
    virtual ElevatedRun run_script(const std::string& script_path) = 0;
    // From another thread: ends a run still going on (the prompt, the script and whatever the
    // script started), so run_script returns; a run that starts later ends at once.
    virtual void stop() = 0;
};

// pkexec running /bin/sh on the script in a process group of its own; its output is discarded.
std::unique_ptr<ElevatedRunner> make_system_elevated_runner();

}  // namespace veltrane::platform
