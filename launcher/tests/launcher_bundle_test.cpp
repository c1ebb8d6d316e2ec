// End to end: the real launcher from a bundle laid out by scripts/make-bundle.sh starts the
// stand-in analysis service on port 8000.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Status code and body of one HTTP answer; the headers are dropped.
struct HttpAnswer {
  int status = 0;
  std::string body;
};

// One GET to 127.0.0.1:8000; nothing when no connection could be made or no answer came.
std::optional<HttpAnswer> http_get(const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(8000);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  // Connection: close makes the server end the stream, so the read loop below normally stops on
  // recv returning 0 rather than on the deadline.
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nConnection: close\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return std::nullopt;
  }
  std::string raw;
  char buf[4096];
  const auto deadline = Clock::now() + 2s;
  // Reads until the peer closes, recv fails, or two seconds pass. The 200 ms poll timeout lets the
  // deadline be rechecked while no data arrives.
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto head_end = raw.find("\r\n\r\n");
  // Only a reply with an HTTP/1.1 status line and a complete header block counts. The status is
  // the three characters after "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200. The body is everything
  // after the blank line, taken as is.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return std::nullopt;
  return HttpAnswer{std::stoi(raw.substr(9, 3)), raw.substr(head_end + 4)};
}

bool port_8000_open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(8000);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return open;
}

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only all-digit entries under /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may itself contain spaces or ')'. Parsing therefore starts
    // after the last ')', where the state and then the parent pid follow.
    const auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return out;
}

// Exit code of `pid` if it ends within `limit`.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  do {
    int status = 0;
    // WNOHANG turns a zero limit into a single non-blocking check, and the do-while makes at least
    // one check. Once reaped, the pid can't be waited on again, which is why the test clears
    // Reaper's pid after a result.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // A signal death maps to 128 + signal number, the same convention the launcher uses for its
      // own exit code.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

// Kills whatever the test left running when it fails half-way.
struct Reaper {
  pid_t launcher = -1;
  // Children are killed before the launcher. Once the launcher is gone they are reparented and
  // children_of(launcher) would no longer find them.
  ~Reaper() {
    if (launcher <= 0) return;
    for (pid_t child : children_of(launcher)) ::kill(child, SIGKILL);
    ::kill(launcher, SIGKILL);
    ::waitpid(launcher, nullptr, 0);
  }
};

TEST(LauncherBundle, StartsTheStandInServiceAndEndsWithIt) {
  // Checked first because an existing listener on 8000 would answer the health probe in place of
  // the launched service.
  ASSERT_FALSE(port_8000_open()) << "something already listens on 127.0.0.1:8000";

  testsupport::TempDir tmp;
  const fs::path bundle = tmp.path() / "bundle";
  const fs::path data = tmp.path() / "data";
  // The bundle is built fresh inside the temporary folder. The script gets the build folder and
  // the bundle folder as arguments and only a minimal PATH.
  const auto made = testsupport::run(
      {"/bin/bash", std::string(SOURCE_DIR) + "/scripts/make-bundle.sh", BUILD_DIR, bundle.string()},
      {"PATH=/usr/bin:/bin"}, tmp.path());
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  fs::create_directories(data);
  // Removing runtime.json ensures the file checked below was written during this run.
  fs::remove(data / "runtime.json");

  // The environment the shell gives its sidecar.
  const std::vector<std::string> env = {
      "PATH=/usr/bin:/bin", "PYTHONUTF8=1", "PYTHONIOENCODING=utf-8",
      "VELTRANE_DATA_DIR=" + data.string(), "VELTRANE_RESOURCES_DIR=" + bundle.string(),
      "ENABLE_VECTOR_SEARCH=True"};
  const fs::path out = tmp.path() / "out.txt", err = tmp.path() / "err.txt";
  Reaper reaper;
  reaper.launcher = testsupport::spawn({(bundle / "veltrane-backend").string()}, env, tmp.path(), out, err).pid;

  std::optional<HttpAnswer> health;
  const auto deadline = Clock::now() + 30s;
  // Polls /health for up to 30 seconds. If the launcher exits early, the test fails at once with
  // its stderr instead of waiting out the deadline.
  while (Clock::now() < deadline) {
    health = http_get("/health");
    if (health) break;
    if (auto code = wait_for_exit(reaper.launcher, 0ms)) {
      // The launcher is already reaped, so Reaper must not kill or wait on it.
      reaper.launcher = -1;
      FAIL() << "launcher ended with " << *code << ":\n" << testsupport::read_file(err);
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(health) << "no answer on port 8000:\n" << testsupport::read_file(err);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, R"({"status":"healthy"})");
  // The expected text pins the exact file contents that end up in the VELTRANE_DATA_DIR folder.
  EXPECT_EQ(testsupport::read_file(data / "runtime.json"),
            R"({"port": 8000, "scheme": "http", "host": "127.0.0.1"})");
  // rfind at position 0 checks that stderr starts with the launch line, naming the runtime found
  // through VELTRANE_RESOURCES_DIR.
  EXPECT_EQ(testsupport::read_file(err).rfind(
                "[veltrane-backend] launching: " + (bundle / "python-runtime/python/bin/python3").string() + "\n", 0),
            0u);

  // Stop the service; the launcher ends with its exit code.
  const auto children = children_of(reaper.launcher);
  // The launcher must have exactly one direct child, the service. SIGTERM goes to that child, not
  // to the launcher.
  ASSERT_EQ(children.size(), 1u);
  ASSERT_EQ(::kill(children[0], SIGTERM), 0);
  // The launcher has to end on its own once the service exits and pass on the service's code, here
  // 0.
  const auto code = wait_for_exit(reaper.launcher, 15s);
  ASSERT_TRUE(code) << "launcher still running after its service was stopped";
  reaper.launcher = -1;
  EXPECT_EQ(*code, 0) << testsupport::read_file(err);
  // Confirms the service really stopped listening.
  EXPECT_FALSE(port_8000_open());
}

}  // namespace
