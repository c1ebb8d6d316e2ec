// The HTTP health probe against a tiny local server that answers as told.
#include "backend/http_probe.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace veltrane::backend {
namespace {
using namespace std::chrono_literals;

// Serves each connection on its own thread: reads the request, then runs `answer` on the socket.
class TinyServer {
 public:
  // Binds loopback with port 0 so the system picks a free port, which `getsockname` then reads
  // back.
  explicit TinyServer(std::function<void(int)> answer) : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = accept(fd_, nullptr, nullptr);
        // `accept` fails once the destructor shuts the socket down, and that ends the accept
        // thread.
        if (client < 0) return;
        std::thread([this, client] {
          char buffer[4096];
          // Reads one chunk of the request and ignores its contents.
          static_cast<void>(read(client, buffer, sizeof buffer));
          answer_(client);
          close(client);
        }).detach();
      }
    });
  }
  // Shutting the socket down wakes the blocked `accept`, so the join returns. The per-connection
  // threads are detached and not waited for.
  ~TinyServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::function<void(int)> answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Builds a complete response with a matching `Content-Length` and `Connection: close`.
std::function<void(int)> reply(std::string status, std::string body) {
  return [status, body](int fd) {
    const std::string text = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    static_cast<void>(write(fd, text.data(), text.size()));
  };
}

class HttpProbeTest : public ::testing::Test {
 protected:
  // Creates the single `QCoreApplication` once per process. `argc` and `argv` are static because
  // Qt keeps references to them for the application's lifetime.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "http_probe_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
};

TEST_F(HttpProbeTest, ClassifiesAnswers) {
  const struct {
    std::function<void(int)> answer;
    ProbeResult expected;
  } cases[] = {
      {reply("200 OK", R"({"status":"healthy"})"), ProbeResult::Healthy},
      {reply("200 OK", "<html>portal</html>"), ProbeResult::OkButNotHealthy},
      {reply("503 Service Unavailable", R"({"status":"starting"})"), ProbeResult::Failed},
  };
  const auto probe = make_http_probe();
  for (const auto& c : cases) {
    TinyServer server(c.answer);
    EXPECT_EQ(probe->probe(server.url() + "/health"), c.expected);
  }
  // Nothing listens on loopback port 1, so the connection is refused.
  EXPECT_EQ(probe->probe("http://127.0.0.1:1/health"), ProbeResult::Failed);
  EXPECT_EQ(probe->probe("not a url"), ProbeResult::Failed);
}

// The trickling server keeps bytes coming every 300 ms, so only an overall limit ends that probe.
// Both probes are expected to fail after between 1.9 s and 2.6 s.
TEST_F(HttpProbeTest, GivesUpAfterTwoSecondsInAll) {
  std::atomic<bool> stop{false};
  // One server never answers; the other trickles a header byte every 300 ms, never finishing.
  TinyServer silent([&](int) { while (!stop) std::this_thread::sleep_for(50ms); });
  TinyServer trickle([&](int fd) {
    while (!stop && write(fd, " ", 1) == 1) std::this_thread::sleep_for(300ms);
  });
  const auto probe = make_http_probe();
  // The servers are iterated by pointer because a `TinyServer` holds a thread and cannot be
  // copied.
  for (const auto& server : {&silent, &trickle}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe->probe(server->url() + "/health"), ProbeResult::Failed);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 2600ms);
  }
  // Releases the connection threads still looping in the answer functions.
  stop = true;
}

}  // namespace
}  // namespace veltrane::backend
