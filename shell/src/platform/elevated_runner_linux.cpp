#include "platform/processes.h"
#include "platform/elevated_runner.h"
#include "platform/program_environment_linux.h"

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
#include <optional>
#include <vector>

namespace veltrane::platform {
namespace {

// How long a run that the program cannot end is still waited for once stopped, so that one about to
// finish still tells its outcome; short beside the program's end. Nothing relies on it: the run's
// files were open before anything was elevated.
constexpr auto kLeftRunningGrace = std::chrono::milliseconds(1500);

class PkexecRunner final : public ElevatedRunner {
public:
    explicit PkexecRunner(GroupSignal signal_group) : signal_group_(std::move(signal_group)) {
        if (!signal_group_) signal_group_ = [](int group, int signal) { return ::kill(-group, signal) == 0 ? 0 : errno; };
    }

    ElevatedRun run_script(const std::string& script_path, const std::string& output_path) override {
        ElevatedRun run;
        // Opened by us, never through a link: the elevated side gets the files themselves.
        const int script = ::open(script_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (script < 0) {
            run.launch_error = script_path + ": " + std::strerror(errno);
            return run;
        }
        const int output = ::open(output_path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (output < 0) {
            run.launch_error = output_path + ": " + std::strerror(errno);
            ::close(script);
            return run;
        }
        // "-s": the shell reads the script from its standard input.
        std::vector<std::string> args = {"pkexec", "/bin/sh", "-s"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, script, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        keep_only_standard_descriptors(&actions);
        // A group of its own, so stopping it reaches the script and what the script started.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        int err = 0;
        std::vector<std::string> env = program_environment();
        std::vector<char*> envp = environment_pointers(env);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) err = ECANCELED;
            else err = posix_spawnp(&pid, "pkexec", &actions, &attr, argv.data(), envp.data());
            if (err == 0) pid_ = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(script);
        ::close(output);
        if (err != 0) {
            run.launch_error = std::string("pkexec: ") + std::strerror(err);
            return run;
        }
        int status = 0;
        bool ended = false;
        std::optional<std::chrono::steady_clock::time_point> give_up;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            lock.unlock();
            pid_t reaped = waitpid(pid, &status, WNOHANG);
            while (reaped < 0 && errno == EINTR) reaped = waitpid(pid, &status, WNOHANG);
            lock.lock();
            ended = reaped != 0;
            if (ended) break;
            if (out_of_reach_ && !give_up) give_up = std::chrono::steady_clock::now() + kLeftRunningGrace;
            if (give_up && std::chrono::steady_clock::now() >= *give_up) break;
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        pid_ = -1;
        lock.unlock();
        ended_.notify_all();
        if (!ended) {
            run.left_running = true;
            return run;
        }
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
        if (signal_group_(group, SIGTERM) == EPERM) {
            // The system authorised it: it runs as another user now. The run gives it a short
            // grace and returns; nothing here waits for it.
            out_of_reach_ = true;
            changed_.notify_all();
            return;
        }
        ended_.wait_for(lock, std::chrono::seconds(1), [this] { return pid_ <= 0; });
        signal_group_(group, SIGKILL);
    }

private:
    GroupSignal signal_group_;
    std::mutex mutex_;
    std::condition_variable ended_, changed_;
    bool out_of_reach_ = false;
    pid_t pid_ = -1;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<ElevatedRunner> make_system_elevated_runner(GroupSignal signal_group) {
    return std::make_unique<PkexecRunner>(std::move(signal_group));
}

}  // namespace veltrane::platform
