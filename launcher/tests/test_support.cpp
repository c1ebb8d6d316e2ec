/*
 * Helpers the launcher tests use to make temporary folders and files and to start a program with
 * an exact argument list, environment, working folder and redirected output. run chains spawn,
 * wait_exit and read_file. The child's stdout and stderr go to files in a private TempDir, which
 * are read after the child is reaped and deleted when run returns.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "veltrane-launcher-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so afterwards pattern holds the created
  // folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& file, const std::string& content, fs::perms mode) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  // Permissions are set after the stream is closed, replacing what the umask gave, e.g. 0644 for a
  // non-executable interpreter.
  fs::permissions(file, mode);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const fs::path& cwd, const fs::path& out_file, const fs::path& err_file) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit code 121 marks a failed setup in the child, and 122 below marks a failed execve. execve
    // does not search PATH, so argv[0] must be a path.
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(121);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(122);
  }
  return Spawned{pid};
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // Retries only when a signal interrupts the wait; any other failure returns -1.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Uses the launcher's own 128 + signal convention, so results compare directly with its exit
  // codes.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const fs::path& cwd) {
  TempDir io;
  const auto s = spawn(argv, env, cwd, io.path() / "out", io.path() / "err");
  RunResult r;
  r.exit_code = wait_exit(s.pid);
  r.out = read_file(io.path() / "out");
  r.err = read_file(io.path() / "err");
  return r;
}

}  // namespace testsupport
