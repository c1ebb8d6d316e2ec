#include "platform/processes.h"
#include "platform/elevated_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace veltrane::platform {
namespace {

class PkexecRunner final : public ElevatedRunner {
public:
    ElevatedRun run_script(const std::string& script_path) override {
        ElevatedRun run;
        std::vector<std::string> args = {"pkexec", "/bin/sh", script_path};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        keep_only_standard_descriptors(&actions);
        pid_t pid = -1;
        const int err = posix_spawnp(&pid, "pkexec", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) {
            run.launch_error = std::string("pkexec: ") + std::strerror(err);
            return run;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }
};

}  // namespace

std::unique_ptr<ElevatedRunner> make_system_elevated_runner() {
    return std::make_unique<PkexecRunner>();
}

}  // namespace veltrane::platform
