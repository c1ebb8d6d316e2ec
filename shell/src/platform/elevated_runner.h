#pragma once
// Running a script with administrator rights, after the system's approval prompt.
#include <functional>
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
    // Stopped after the system had authorised it: the script runs with rights this program lacks,
    // cannot be ended from here and goes on by itself; the run returned after a short grace without
    // its end, and what the script writes later is not known.
    bool left_running = false;
};

class ElevatedRunner {
public:
    virtual ~ElevatedRunner() = default;
    // Runs the POSIX sh script at `script_path` elevated and waits for it (and for the prompt).
    // What the script writes to its standard output is appended to `output_path`. Both files are
    // opened here, as the user, before anything is elevated, and reach the elevated shell as its
    // standard input and output: nothing elevated ever opens a path, so the folder that holds them
    // may go while the run goes on without anyone else's file taking their place.
    virtual ElevatedRun run_script(const std::string& script_path, const std::string& output_path) = 0;
    // From another thread: ends a run still going on (the prompt, the script and whatever the
    // script started), so run_script returns; a run that starts later ends at once. A run that is
    // out of reach (see ElevatedRun::left_running) is not waited for here.
    virtual void stop() = 0;
};

// How a signal is sent to a process group: 0, or the system's error number. Tests stand in for a
// group that runs as another user.
using GroupSignal = std::function<int(int group, int signal)>;

// pkexec running /bin/sh on the script (read from its standard input) in a process group of its
// own; its standard error is discarded.
// `signal_group` defaults to the system's kill.
std::unique_ptr<ElevatedRunner> make_system_elevated_runner(GroupSignal signal_group = {});

}  // namespace veltrane::platform
