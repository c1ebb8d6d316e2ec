#pragma once
// A display server of a test's own: Xvfb on a free display number, which it reports on a pipe.
// The server writes the number and its line break in two writes and gives up ("Cannot write
// display number to fd N") when the second finds the pipe closed, so the number is read up to its
// line break before the pipe is closed: on a busy machine the reader otherwise wakes between the
// two writes.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::testing {

// The server is ended with this object, so it ends whatever the test's result: an assertion that
// fails returns from the test past the test's own end (a server left running would hold the test's
// output open, and the test runner would wait for it).
struct DisplayServer {
  pid_t pid = -1;
  std::string display;  // ":N", empty when none started

  DisplayServer() = default;
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;
  DisplayServer(DisplayServer&& other) noexcept : pid(std::exchange(other.pid, -1)), display(std::move(other.display)) {}
  DisplayServer& operator=(DisplayServer&& other) noexcept {
    if (this != &other) {
      stop();
      pid = std::exchange(other.pid, -1);
      display = std::move(other.display);
    }
    return *this;
  }
  ~DisplayServer() { stop(); }

  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
    display.clear();
  }
};

// Runs `argv` (a display server taking "-displayfd FD" after its own arguments) and reads the
// display number it reports; the argument list stands in for Xvfb in the helper's own test.
inline DisplayServer start_display_server(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  argv.push_back("-displayfd");
  argv.push_back(std::to_string(fds[1]));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that dies outright (a crash) takes its server with it as well.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::close(fds[0]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  ::close(fds[0]);
  DisplayServer server;
  server.pid = pid;
  if (c != '\n' || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
    server.stop();
    return server;
  }
  server.display = ":" + line;
  return server;
}

// Xvfb with one screen of `size` ("WxH"), no TCP.
inline DisplayServer start_xvfb(const std::string& size) {
  return start_display_server({"Xvfb", "-screen", "0", size + "x24", "-noreset", "-nolisten", "tcp"});
}

}  // namespace veltrane::testing
