/*
 * Tests SidecarWatcher, which turns the sidecar's output lines and its termination into log lines
 * and at most one fatal callback. Watch builds a watcher whose start time is the fake clock's
 * current moment, so advancing the clock sets how long the sidecar ran. The fatal callback records
 * each title and text pair it is given.
 */
#include "backend/sidecar_watcher.h"

#include <gtest/gtest.h>

#include "backend/startup_texts.h"
#include "fakes.h"

namespace veltrane::backend {
namespace {
using namespace std::chrono_literals;
using testing::FakeClock;
using testing::LogRecorder;

struct Watch {
  FakeClock clock;
  LogRecorder log;
  std::vector<std::pair<std::string, std::string>> fatals;
  // Members are built in declaration order, so clock, log and fatals all exist before the watcher
  // takes references to them.
  SidecarWatcher watcher{clock, clock.now(), log.sink(),
                         [this](const std::string& t, const std::string& x) { fatals.push_back({t, x}); }};
};

// Run time is cut down to whole seconds: 200 ms reports 0 and 4900 ms reports 4. From 5000 ms on,
// an exit is not treated as early, and only the termination is logged.
TEST(SidecarWatcher, EarlyExitCountsWholeSeconds) {
  const struct {
    std::chrono::nanoseconds at;
    std::optional<std::string> text;
  } cases[] = {
      {200ms, "The Veltrane backend exited unexpectedly after 0 seconds. Check the application logs for details."},
      {4900ms, "The Veltrane backend exited unexpectedly after 4 seconds. Check the application logs for details."},
      {5000ms, std::nullopt},
      {3600s, std::nullopt},
  };
  for (const auto& c : cases) {
    Watch w;
    w.clock.advance(c.at);
    w.watcher.on_terminated(1, std::nullopt);
    EXPECT_TRUE(w.log.has(LogLevel::Error, "Sidecar terminated: exit code 1, signal none"));
    if (c.text) {
      ASSERT_EQ(w.fatals.size(), 1u);
      EXPECT_EQ(w.fatals[0], std::make_pair(std::string(texts::kEarlyExitTitle), *c.text));
    } else {
      EXPECT_TRUE(w.fatals.empty()) << c.at.count();
    }
  }
}

TEST(SidecarWatcher, PortConflictRaisedOnceAndSuppressesEarlyExit) {
  Watch w;
  w.watcher.on_stdout("address already in use");  // stdout: not looked at
  // Three stderr phrasings of a port already being in use, one in capitals. Exactly one fatal is
  // expected, and the exit one second later adds no early-exit fatal of its own.
  w.watcher.on_stderr("OSError: ONLY ONE USAGE OF EACH SOCKET ADDRESS (protocol) is permitted");
  w.watcher.on_stderr("[Errno 98] Address already in use");
  w.watcher.on_stderr("Error: listen EADDRINUSE");
  w.clock.advance(1s);
  w.watcher.on_terminated(1, std::nullopt);
  ASSERT_EQ(w.fatals.size(), 1u);
  EXPECT_EQ(w.fatals[0].first, texts::kPortConflictTitle);
  EXPECT_EQ(w.fatals[0].second, texts::kPortConflictText);
}

// Once the service has answered healthy, start-up is over: an "in use" line from one of its own
// later listeners is logged and ends nothing.
TEST(SidecarWatcher, PortConflictAfterStartUpIsOnlyLogged) {
  FakeClock clock;
  LogRecorder log;
  std::vector<std::string> fatals;
  bool healthy = false;
  // The last argument tells the watcher whether the service has answered healthy. It is read when
  // a line arrives, so setting healthy afterwards still counts.
  SidecarWatcher watcher(clock, clock.now(), log.sink(),
                         [&](const std::string& title, const std::string&) { fatals.push_back(title); },
                         [&] { return healthy; });
  healthy = true;
  watcher.on_stderr("ERROR: [Errno 98] error while attempting to bind on address: address already in use");
  EXPECT_TRUE(fatals.empty());
  EXPECT_TRUE(log.has(LogLevel::Warn,
                      "[sidecar:stderr] ERROR: [Errno 98] error while attempting to bind on address: address already in use"));
}

// A trailing carriage return and trailing whitespace are cut off before logging. Stdout lines go
// out at Info and stderr lines at Warn, and a line with a bad byte is still logged, not dropped.
TEST(SidecarWatcher, LogsLinesWithoutLineEndings) {
  Watch w;
  w.watcher.on_stdout("INFO: started\r");
  w.watcher.on_stderr("warning \t \r");
  w.watcher.on_stdout("bad \xff byte");
  ASSERT_EQ(w.log.lines.size(), 3u);
  EXPECT_TRUE(w.log.has(LogLevel::Info, "[sidecar:stdout] INFO: started"));
  EXPECT_TRUE(w.log.has(LogLevel::Warn, "[sidecar:stderr] warning"));
  EXPECT_TRUE(w.log.has(LogLevel::Info, "[sidecar:stdout] bad \xEF\xBF\xBD byte"));
  EXPECT_TRUE(w.fatals.empty());
}

}  // namespace
}  // namespace veltrane::backend
