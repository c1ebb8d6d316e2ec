// Linux: listening sockets come from the kernel's TCP tables under /proc/net, their owners from
// the descriptor links under /proc/<pid>/fd; children are started with posix_spawn.
#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/program_environment_linux.h"

namespace veltrane::platform {
namespace {

namespace fs = std::filesystem;

// The kernel writes each socket's state as two hex digits; it is compared as text, so it must
// match exactly as written.
constexpr const char* kListenState = "0A";

// Inodes of the listening sockets on `port` in one table (/proc/net/tcp or tcp6).
void collect_listening_inodes(const fs::path& table, std::uint16_t port,
                              std::set<unsigned long long>& inodes) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // Rows with fewer than ten fields are skipped; only the local address, state and inode are
    // used.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    if (state != kListenState) continue;
    // The port is the hex after the last colon, e.g. ...:1F90 is port 8080.
    const auto colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    try {
      if (std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
      const auto number = std::stoull(inode);
      if (number != 0) inodes.insert(number);
    } catch (const std::exception&) {
      continue;
    }
  }
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string errno_text(int code) { return std::strerror(code); }

// Shared by the LinuxChild handle and the watcher thread: pid and own_group are fixed at spawn,
// reaped is set under the mutex once the child has been reaped, and ended is signalled then.
struct ChildState {
  std::mutex mutex;
  std::condition_variable ended;
  pid_t pid = 0;
  bool own_group = false;
  bool reaped = false;
};

class LinuxChild : public Child {
 public:
  explicit LinuxChild(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
  Pid pid() const override { return static_cast<Pid>(state_->pid); }
  bool kill(std::string* error) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Holding the mutex keeps the watcher from reaping between the reaped check and the signal, so
    // an id reused by another process is never hit.
    return signal_locked(SIGKILL, error);
  }
  bool stop(std::chrono::milliseconds grace, std::string* error) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->reaped) {
      if (!signal_one(SIGTERM, error)) return false;
      // Waiting releases the mutex so the watcher can reap; it returns on reaping or after grace,
      // e.g. 0 ms sends SIGKILL right after SIGTERM.
      state_->ended.wait_for(lock, grace, [&] { return state_->reaped; });
    }
    // SIGKILL goes out even when the child ended within grace, so members left in its group end
    // too; for a reaped child without a group it does nothing and reports success.
    return signal_locked(SIGKILL, error);
  }

 private:
  // The child alone, while it has not been reaped (its id cannot belong to anyone else yet).
  bool signal_one(int sig, std::string* error) {
    // ESRCH counts as success: the child is already gone.
    if (state_->reaped || ::kill(state_->pid, sig) == 0 || errno == ESRCH) return true;
    if (error) *error = errno_text(errno);
    return false;
  }
  // The child, and its group when it leads one: a group id is not given to a new process while
  // a member of the group is still alive, so what the child started is reached after it ended.
  bool signal_locked(int sig, std::string* error) {
    // A negative id addresses the whole group; if that fails for another reason, the child alone
    // is tried.
    if (state_->own_group && (::kill(-state_->pid, sig) == 0 || errno == ESRCH)) return true;
    return signal_one(sig, error);
  }

  std::shared_ptr<ChildState> state_;
};

// WNOWAIT leaves the child unreaped, so its id stays reserved; WNOHANG makes this a check, and
// si_pid stays 0 while the child runs.
bool child_has_exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void deliver(const ChildEventHandler& handler, ChildEvent event) {
  try {
    handler(event);
  } catch (...) {
    // A failing handler must not end the reading of the child's output.
  }
}

// Reads both output pipes until they close or the child has ended (a grandchild may keep the
// pipes open long after that), then reaps the child and reports its end.
void watch_child(std::shared_ptr<ChildState> state, int stdin_fd, int stdout_fd, int stderr_fd,
                 ChildEventHandler handler) {
  // Index 0 is stdout and 1 is stderr; fd becomes -1 once a stream is closed.
  struct Stream {
    int fd;
    ChildEvent::Kind kind;
    LineSplitter lines;
  } streams[2] = {{stdout_fd, ChildEvent::Kind::Stdout, {}}, {stderr_fd, ChildEvent::Kind::Stderr, {}}};

  const auto emit_line = [&](ChildEvent::Kind kind) {
    return [&handler, kind](std::string line) {
      ChildEvent event;
      event.kind = kind;
      event.data = std::move(line);
      deliver(handler, std::move(event));
    };
  };
  // Reads what is available now; closes the stream at its end.
  const auto drain = [&](Stream& s) {
    char buffer[65536];
    for (;;) {
      // Reads are non-blocking (set in spawn), so EAGAIN means nothing more for now, while 0 means
      // every write end is closed.
      const ssize_t n = read(s.fd, buffer, sizeof buffer);
      if (n > 0) {
        s.lines.feed(buffer, static_cast<std::size_t>(n), emit_line(s.kind));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      // A read error is reported, then the stream is closed as at its end, with its partial line
      // handed out.
      if (n < 0) {
        ChildEvent event;
        event.kind = ChildEvent::Kind::Error;
        event.data = errno_text(errno);
        deliver(handler, std::move(event));
      }
      s.lines.finish(emit_line(s.kind));
      close(s.fd);
      s.fd = -1;
      return;
    }
  };

  const pid_t pid = state->pid;
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    pollfd fds[2];
    Stream* polled[2];
    nfds_t count = 0;
    for (auto& s : streams) {
      if (s.fd < 0) continue;
      fds[count] = pollfd{s.fd, POLLIN, 0};
      polled[count++] = &s;
    }
    // The 100 ms timeout bounds how long an exit goes unnoticed when no output arrives, e.g. while
    // a grandchild silently holds the pipes open.
    const int ready = poll(fds, count, 100);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (fds[i].revents != 0) drain(*polled[i]);
    }
    // An ended child stops the loop even with pipes still open; the drain below picks up what it
    // wrote.
    if (child_has_exited(pid)) break;
  }
  for (auto& s : streams) {
    if (s.fd < 0) continue;
    drain(s);  // what the child wrote before it ended
    // drain leaves the fd open when it stops at EAGAIN because another process still holds the
    // write end; the partial line is then handed out and the pipe closed without waiting.
    if (s.fd >= 0) {
      s.lines.finish(emit_line(s.kind));
      close(s.fd);
    }
  }

  // Waits for the end without reaping, so the id stays ours and kill() is never held up here.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  {
    // Reaping and setting reaped under the mutex is what lets kill() and stop() test reaped and
    // signal as one step.
    std::lock_guard<std::mutex> lock(state->mutex);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    state->reaped = true;
  }
  state->ended.notify_all();
  // The write end of the child's stdin is held, unused, until the child has been reaped.
  close(stdin_fd);
  ChildEvent end;
  end.kind = ChildEvent::Kind::Terminated;
  // exit_code is set for a normal exit, signal for an end by a signal.
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  deliver(handler, std::move(end));
}

class LinuxProcesses : public Processes {
 public:
  explicit LinuxProcesses(std::string proc_root) : root_(std::move(proc_root)) {}

  std::vector<Pid> listening_pids(std::uint16_t port) override {
    std::set<unsigned long long> inodes;
    collect_listening_inodes(root_ / "net" / "tcp", port, inodes);
    collect_listening_inodes(root_ / "net" / "tcp6", port, inodes);
    std::vector<Pid> pids;
    if (inodes.empty()) return pids;

    std::error_code ec;
    // Each all-digit entry of the proc root is a process; fd directories that cannot be read, such
    // as other users' without privilege, are skipped.
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!all_digits(name)) continue;
      std::error_code fd_ec;
      for (fs::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end;
           fd.increment(fd_ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(fd->path(), link_ec).string();
        if (link_ec || target.rfind("socket:[", 0) != 0 || target.back() != ']') continue;
        try {
          // substr(8, size-9) drops the 8-character prefix and the closing bracket, e.g.
          // socket:[4711] gives 4711.
          if (inodes.count(std::stoull(target.substr(8, target.size() - 9)))) {
            pids.push_back(static_cast<Pid>(std::stoul(name)));
            // One matching descriptor is enough, so each process is added once.
            break;
          }
        } catch (const std::exception&) {
        }
      }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
  }

  bool kill(Pid pid, std::string* error) override {
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) return true;
    if (error) *error = errno_text(errno);
    return false;
  }

  std::unique_ptr<Child> spawn(const SpawnRequest& request, ChildEventHandler on_event,
                               std::string* error) override {
    const auto fail = [&](int code) -> std::unique_ptr<Child> {
      // posix_spawn returns its error code instead of setting errno, so the code is passed in.
      if (error) *error = request.program + ": " + errno_text(code);
      return nullptr;
    };
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the child except the three dup2 places at 0, 1 and 2,
    // and out of children that other threads start meanwhile.
    if (pipe2(in, O_CLOEXEC) != 0) return fail(errno);
    if (pipe2(out, O_CLOEXEC) != 0) {
      const int code = errno;
      close(in[0]), close(in[1]);
      return fail(code);
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
      const int code = errno;
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      return fail(code);
    }

    // Environment: ours, with the requested variables set over it.
    std::vector<std::string> env = program_environment(request.extra_env);
    std::vector<char*> envp = environment_pointers(env);

    std::vector<std::string> args{request.program};
    args.insert(args.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Added after the dup2 actions, so only the new 0, 1 and 2 survive into the child.
    keep_only_standard_descriptors(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and SIGPIPE at its default action, since the
    // spawning thread's mask and an ignored SIGPIPE would otherwise carry over into the new
    // program.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.own_group) {
      // Group 0 makes the child lead a new group whose id is its pid, which the handle addresses
      // as -pid.
      posix_spawnattr_setpgroup(&attr, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    const int code = posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(),
                                 envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copies of the child's ends are closed, so end of output is seen once the child
    // and whatever inherited them close theirs.
    close(in[0]), close(out[1]), close(err[1]);
    if (code != 0) {
      close(in[1]), close(out[0]), close(err[0]);
      return fail(code);
    }
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);

    auto state = std::make_shared<ChildState>();
    state->pid = pid;
    state->own_group = request.own_group;
    // The detached watcher owns the three parent ends and closes them; state is shared, so the
    // handle may be destroyed first.
    std::thread(watch_child, state, in[1], out[0], err[0], std::move(on_event)).detach();
    return std::make_unique<LinuxChild>(state);
  }

 private:
  fs::path root_;
};

}  // namespace

void keep_only_standard_descriptors(posix_spawn_file_actions_t* actions) {
  // Closes every descriptor from 3 up in the child after the earlier actions have run; this is a
  // glibc extension.
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  // start <= size lets a trailing colon yield a last, empty entry; empty entries give a path
  // without a parent and are skipped, e.g. "/a::/b" tries /a and /b only.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

bool start_detached(const std::string& program, const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> items{program};
  items.insert(items.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : items) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  keep_only_standard_descriptors(&actions);
  pid_t pid = 0;
  std::vector<std::string> env = program_environment();
  // The pid is not kept and the child is not waited for; with no attributes, the signal mask and
  // dispositions carry over.
  const int code = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment_pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  if (code == 0) return true;
  if (error) *error = program + ": " + errno_text(code);
  return false;
}

std::string replace_process(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> items{program};
  items.insert(items.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : items) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Descriptors above 2 get FD_CLOEXEC so execve closes them; "." and ".." parse as 0 and are
  // passed over, and the listing's own descriptor is closed by closedir.
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(fds);
    while (const dirent* e = ::readdir(fds)) {
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::closedir(fds);
  }
  std::vector<std::string> env = program_environment();
  std::vector<char*> envp = environment_pointers(env);
  std::fflush(nullptr);  // what was written so far is not lost with this program's buffers
  ::execve(program.c_str(), argv.data(), envp.data());
  // execve returns only on failure, with errno set.
  return program + ": " + errno_text(errno);
}

std::unique_ptr<Processes> make_system_processes(std::string proc_root) {
  return std::make_unique<LinuxProcesses>(std::move(proc_root));
}

}  // namespace veltrane::platform
