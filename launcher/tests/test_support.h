// Temporary folders and child processes for the launcher's tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::string& content,
                std::filesystem::perms mode = std::filesystem::perms(0644));
std::string read_file(const std::filesystem::path& file);

struct Spawned {
  pid_t pid = -1;
};

// Starts `argv` with exactly `env` in `cwd`; standard output and error go to the two files.
Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::filesystem::path& cwd, const std::filesystem::path& out_file,
              const std::filesystem::path& err_file);

// Waits for the process; the shell-style exit code (128 + signal when a signal ended it).
int wait_exit(pid_t pid);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program to its end and collects its output.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::filesystem::path& cwd);

}  // namespace testsupport
