#include "launch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime_search.h"
#include "utf8.h"

extern char** environ;

namespace fs = std::filesystem;

namespace veltrane::launcher {
namespace {

constexpr const char* kPrefix = "[veltrane-backend] ";

// One message line on standard error, written in a single call.
void report(const std::string& text) {
  std::string line = kPrefix + text + "\n";
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string shown(const fs::path& path) { return utf8_lossy(path.native()); }

std::string os_error_text(int err) { return utf8_lossy(std::strerror(err)); }

// The full path of this program's file.
bool current_exe(fs::path& out, int& err) {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
      err = errno;
      return false;
    }
    if (static_cast<std::size_t>(n) < buf.size()) {
      out = fs::path(std::string(buf.data(), static_cast<std::size_t>(n)));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

// The inherited environment with PYTHONPATH replaced.
std::vector<std::string> child_environment(const std::string& python_path) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "PYTHONPATH=", 11) != 0) env.emplace_back(*e);
  }
  env.push_back("PYTHONPATH=" + python_path);
  return env;
}

std::vector<char*> as_argv(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

volatile sig_atomic_t g_child = 0;

// Passes an ending signal on to the service, so ending the launcher ends the service too; the
// launcher then ends with the service's code as always.
extern "C" void forward_signal(int sig) {
  if (g_child > 0) ::kill(static_cast<pid_t>(g_child), sig);
}

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void forward_ending_signals() {
  struct sigaction action {};
  action.sa_handler = forward_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kEndingSignals) ::sigaction(sig, &action, nullptr);
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kExitFailure;
}

}  // namespace

int launch_backend() {
  // Should the program that started us die without stopping us, end (and end the service) too.
  // A parent that died before the request was made sends no signal: then it is gone already.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) {
    report("the program that started the launcher has ended");
    ::raise(SIGTERM);
    return kExitFailure;
  }
  fs::path exe;
  int err = 0;
  if (!current_exe(exe, err)) {
    report("FATAL: current_exe failed: " + os_error_text(err));
    return kExitFailure;
  }
  if (!exe.has_relative_path()) {
    report("FATAL: launcher has no parent directory");
    return kExitFailure;
  }
  const fs::path launcher_dir = exe.parent_path();

  const auto candidates = runtime_candidates(launcher_dir, usable_env("VELTRANE_RESOURCES_DIR"));
  const auto root = find_python_runtime(candidates);
  if (!root) {
    std::string text = "FATAL: python-runtime not found (searched " +
                       std::to_string(candidates.size()) + " candidates)";
    for (const auto& c : candidates) text += "\n  tried: " + shown(c);
    report(text);
    return kExitNoRuntime;
  }

  const fs::path interpreter = interpreter_path(*root);
  const std::string python_path = compose_python_path(*root, usable_env("PYTHONPATH"));
  report("launching: " + shown(interpreter));

  std::vector<std::string> args = {interpreter.native(), "-m", "uvicorn", "app.main:app",
                                   "--host", "127.0.0.1", "--port", "8000"};
  std::vector<std::string> env = child_environment(python_path);
  auto argv = as_argv(args);
  auto envp = as_argv(env);

  const auto spawn_failed = [&](int code) {
    report("FATAL: failed to spawn python.exe at " + shown(interpreter) + ": " +
           os_error_text(code));
    return kExitFailure;
  };

  // Ending signals are held from before the start until the service's id is known, so none is lost.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  forward_ending_signals();
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : kEndingSignals) sigaddset(&defaults, sig);
  ::posix_spawnattr_setsigmask(&attr, &previous);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // glibc's posix_spawn reports a failed exec as its own result.
  const int rc = ::posix_spawn(&pid, interpreter.c_str(), nullptr, &attr, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attr);
  if (rc == 0) g_child = pid;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (rc != 0) return spawn_failed(rc);

  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return spawn_failed(errno);
  }
  return exit_code_of(status);
}

}  // namespace veltrane::launcher
