#include "platform/processes.h"
#include "platform/elevated_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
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
        // A group of its own, so stopping it reaches the script and what the script started.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        int err = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) err = ECANCELED;
            else err = posix_spawnp(&pid, "pkexec", &actions, &attr, argv.data(), environ);
            if (err == 0) pid_ = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (err != 0) {
            run.launch_error = std::string("pkexec: ") + std::strerror(err);
            return run;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pid_ = -1;
        }
        ended_.notify_all();
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }

    void stop() override {
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_ = true;
        if (pid_ <= 0) return;
        // A group's id is not given to another process while its leader is unreaped or any
        // member lives, so the group is reached even once the leader has ended.
        const pid_t group = pid_;
        ::kill(-group, SIGTERM);
        ended_.wait_for(lock, std::chrono::seconds(1), [this] { return pid_ <= 0; });
        ::kill(-group, SIGKILL);
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    pid_t pid_ = -1;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<ElevatedRunner> make_system_elevated_runner() {
    return std::make_unique<PkexecRunner>();
}

}  // namespace veltrane::platform
