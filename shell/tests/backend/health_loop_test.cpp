/*
 * These tests run `run_health_check_loop` through a `Harness`, and `ScriptedProbe` and
 * `RecordingSink` in it share one `FakeClock`. Probe latency and the loop's own sleeps therefore
 * move the same fake time, and every recorded timestamp is time since the clock's epoch.
 * `ScriptedProbe` answers from the current time and the URL asked for. `RecordingSink` keeps
 * splash texts, fatal reports and the healthy URL. The cases check the outcome, the milestone
 * texts, the probe cadence, giving up at 90 s, following a re-read URL and the log lines, and
 * `classify_health_answer` is also tested on its own.
 */
#include "backend/health_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "backend/startup_texts.h"
#include "fakes.h"

namespace veltrane::backend {
namespace {
using namespace std::chrono_literals;
using testing::FakeClock;
using testing::LogRecorder;

// Answers healthy from a given moment on (only for the healthy URL); records every probe.
class ScriptedProbe : public HealthProbe {
 public:
  explicit ScriptedProbe(FakeClock& clock) : clock_(clock) {}
  ProbeResult probe(const std::string& url) override {
    // The probe is recorded before it answers, so its timestamp is when it began.
    probes.push_back({clock_.elapsed(), url});
    // A healthy answer needs both the scripted time and exactly `healthy_url` plus "/health". A
    // probe of any other URL keeps failing, which is what the URL-change test relies on.
    if (healthy_from && clock_.elapsed() >= *healthy_from && url == healthy_url + "/health") {
      return ProbeResult::Healthy;
    }
    // Only answers that are not healthy use up latency; a healthy answer takes no fake time.
    clock_.advance(latency);
    return otherwise;
  }
  // Left empty, the probe is never healthy.
  std::optional<std::chrono::nanoseconds> healthy_from;
  std::string healthy_url = "http://127.0.0.1:8000";
  std::chrono::nanoseconds latency{0};
  ProbeResult otherwise = ProbeResult::Failed;
  std::vector<std::pair<std::chrono::nanoseconds, std::string>> probes;

 private:
  FakeClock& clock_;
};

class RecordingSink : public StartupSink {
 public:
  explicit RecordingSink(FakeClock& clock) : clock_(clock) {}
  void splash_status(const std::string& text) override { statuses.push_back({clock_.elapsed(), text}); }
  void fatal(const std::string& title, const std::string& text) override {
    // Title and text are joined into one string, so a single comparison checks both.
    fatals.push_back(title + " | " + text);
    // Holds the time of the latest fatal report only.
    fatal_at = clock_.elapsed();
  }
  void healthy(const std::string& url) override { healthy_urls.push_back(url); }

  std::vector<std::pair<std::chrono::nanoseconds, std::string>> statuses;
  std::vector<std::string> fatals;
  std::chrono::nanoseconds fatal_at{};
  std::vector<std::string> healthy_urls;

 private:
  FakeClock& clock_;
};

struct Harness {
  FakeClock clock;
  ScriptedProbe probe{clock};
  RecordingSink sink{clock};
  LogRecorder log;
  // Starts at the port-8000 URL with no re-read callback. The URL test sets `reread_url` and
  // `shell_start` afterwards.
  HealthLoopOptions options{"http://127.0.0.1:8000", std::nullopt, {}};

  HealthLoopOutcome run() { return run_health_check_loop(options, clock, probe, sink, log.sink()); }
  // Drops the timestamps so that cases compare texts alone.
  std::vector<std::string> status_texts() const {
    std::vector<std::string> out;
    for (const auto& s : sink.statuses) out.push_back(s.second);
    return out;
  }
};

struct ScheduleCase {
  const char* name;
  std::optional<std::chrono::nanoseconds> healthy_from;
  HealthLoopOutcome outcome;
  std::vector<std::string> statuses;
};

// The cases show no milestone text for an answer by 1.5 s, the first text by 10 s, both texts by
// 25 s, and the too-slow fatal when no healthy answer ever comes.
TEST(HealthLoop, ScheduleMilestonesAndGivingUp) {
  const std::string first = texts::kSplashFirstMilestone, second = texts::kSplashSecondMilestone;
  const ScheduleCase cases[] = {
      {"healthy at once", 0ns, HealthLoopOutcome::Healthy, {}},
      {"healthy at 1.5 s", 1500ms, HealthLoopOutcome::Healthy, {}},
      {"healthy at 10 s", 10s, HealthLoopOutcome::Healthy, {first}},
      {"healthy at 25 s", 25s, HealthLoopOutcome::Healthy, {first, second}},
      {"never healthy", std::nullopt, HealthLoopOutcome::GaveUp, {first, second}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness per case, so no clock time or recorded calls carry over.
    Harness h;
    h.probe.healthy_from = c.healthy_from;
    EXPECT_EQ(h.run(), c.outcome);
    EXPECT_EQ(h.status_texts(), c.statuses);
    if (c.outcome == HealthLoopOutcome::Healthy) {
      EXPECT_EQ(h.sink.healthy_urls, std::vector<std::string>{"http://127.0.0.1:8000"});
      EXPECT_TRUE(h.sink.fatals.empty());
    } else {
      EXPECT_EQ(h.sink.fatals, std::vector<std::string>{std::string(texts::kTooSlowTitle) + " | " +
                                                        texts::kTooSlowText});
      // With probes taking no time, giving up lands at exactly 90 s of fake time.
      EXPECT_EQ(h.sink.fatal_at, 90s);
      EXPECT_TRUE(h.sink.healthy_urls.empty());
    }
  }
}

TEST(HealthLoop, CadenceFollowsTimeSinceLoopStart) {
  Harness h;
  h.probe.healthy_from = 1500ms;
  h.run();
  ASSERT_EQ(h.probe.probes.size(), 16u);  // 0, 100, ..., 1500 ms
  EXPECT_EQ(h.probe.probes.back().first, 1500ms);
  EXPECT_TRUE(h.log.has(LogLevel::Info, "Backend healthy after 1.5s"));

  Harness slow;
  slow.probe.healthy_from = 10s;
  slow.run();
  // Pairs sleep i with probe i and groups the sleep lengths by the whole second the probe began
  // in. This assumes one sleep after each failed probe. The expectations are 100 ms in second 1,
  // 250 ms through seconds 2 to 6, and 500 ms from second 7.
  std::map<long long, std::set<long long>> sleeps_by_second;
  for (std::size_t i = 0; i < slow.clock.sleeps.size(); ++i) {
    const auto at = std::chrono::duration_cast<std::chrono::seconds>(slow.probe.probes[i].first);
    sleeps_by_second[at.count()].insert(slow.clock.sleeps[i].count());
  }
  EXPECT_EQ(sleeps_by_second[1], std::set<long long>{100});
  EXPECT_EQ(sleeps_by_second[2], std::set<long long>{250});
  EXPECT_EQ(sleeps_by_second[6], std::set<long long>{250});
  EXPECT_EQ(sleeps_by_second[7], std::set<long long>{500});
  // The first text comes in the first failed cycle at or after 8 s.
  ASSERT_EQ(slow.sink.statuses.size(), 1u);
  EXPECT_EQ(slow.sink.statuses[0].first, 8s);
}

TEST(HealthLoop, SlowProbesStillGiveUpAtNinetySeconds) {
  Harness h;
  h.probe.latency = 2s;  // every probe times out
  EXPECT_EQ(h.run(), HealthLoopOutcome::GaveUp);
  // With each probe taking 2 s, the last probe and sleep can carry the report past 90 s, so a
  // window up to 93 s is allowed.
  EXPECT_GE(h.sink.fatal_at, 90s);
  EXPECT_LT(h.sink.fatal_at, 93s);
}

TEST(HealthLoop, FollowsAUrlChangedInRuntimeJson) {
  Harness h;
  h.probe.healthy_from = 0ns;
  h.probe.healthy_url = "https://127.0.0.1:9001";
  // Returns nothing before 3 s, then returns the URL that the probe treats as healthy.
  h.options.reread_url = [&]() -> std::optional<std::string> {
    if (h.clock.elapsed() < 3s) return std::nullopt;
    return h.probe.healthy_url;
  };
  // The shell started 2500 ms before the loop. The first healthy probe comes at 3 s, so the timing
  // line reads 2500 + 3000 = 5500 ms.
  h.options.shell_start = h.clock.now() - 2500ms;
  EXPECT_EQ(h.run(), HealthLoopOutcome::Healthy);
  EXPECT_EQ(h.sink.healthy_urls, std::vector<std::string>{"https://127.0.0.1:9001"});
  EXPECT_EQ(h.probe.probes.front().second, "http://127.0.0.1:8000/health");
  EXPECT_EQ(h.probe.probes.back(), std::make_pair(std::chrono::nanoseconds(3s),
                                                  std::string("https://127.0.0.1:9001/health")));
  // The switch is logged once, although the callback keeps returning the same URL on later calls.
  EXPECT_EQ(h.log.count("Switching health-check target to https://127.0.0.1:9001 (from runtime.json)"), 1);
  EXPECT_TRUE(h.log.has(LogLevel::Info, "startup_perf stage=sidecar_first_health ms=5500"));
}

TEST(HealthLoop, DevelopmentModeWritesNoTimingLine) {
  Harness h;
  // No `shell_start` is set here, so no startup_perf line is expected.
  h.probe.healthy_from = 300ms;
  h.run();
  EXPECT_EQ(h.log.count("startup_perf"), 0);
  EXPECT_TRUE(h.log.has(LogLevel::Info, "Health-check loop starting (initial url: http://127.0.0.1:8000)"));
}

TEST(HealthLoop, OnlyUnhealthyTwoHundredsAreLogged) {
  for (const auto result : {ProbeResult::OkButNotHealthy, ProbeResult::Failed}) {
    Harness h;
    // Probes at 0, 100 and 200 ms come before 250 ms and get the scripted answer, and the one at
    // 300 ms is healthy. That gives three debug lines for OkButNotHealthy and none for Failed.
    h.probe.healthy_from = 250ms;
    h.probe.otherwise = result;
    h.run();
    const int debug_lines = h.log.count("likely captive portal; retrying");
    EXPECT_EQ(debug_lines, result == ProbeResult::OkButNotHealthy ? 3 : 0);
  }
}

// Only status 200 or 204 with a JSON object whose "status" is exactly "healthy" counts as healthy.
// Case matters, and an array, HTML or an empty body is merely not healthy. Statuses 503 and 302
// are Failed even with a healthy body.
TEST(HealthAnswer, HealthyOnlyForTwoHundredsWithStatusHealthy) {
  const struct {
    int status;
    const char* body;
    ProbeResult expected;
  } cases[] = {
      {200, R"({"status": "healthy", "version": "1"})", ProbeResult::Healthy},
      {204, R"({"status":"healthy"})", ProbeResult::Healthy},
      {200, R"({"status": "starting"})", ProbeResult::OkButNotHealthy},
      {200, R"({"status": "Healthy"})", ProbeResult::OkButNotHealthy},
      {200, R"(["healthy"])", ProbeResult::OkButNotHealthy},
      {200, "<html><body>Sign in to Wi-Fi</body></html>", ProbeResult::OkButNotHealthy},
      {200, "", ProbeResult::OkButNotHealthy},
      {503, R"({"status": "healthy"})", ProbeResult::Failed},
      {302, "", ProbeResult::Failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_health_answer(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace veltrane::backend
