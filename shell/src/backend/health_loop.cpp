/*
 * Polls the service's /health until it answers healthy, the stop callback fires, or 90 seconds
 * pass. Results go to the sink: splash milestones, a fatal message on timeout, or the healthy URL.
 * Time comes from the given Clock, so a fake clock can drive the schedule. Before each probe the
 * URL may be replaced by a re-read one.
 */
#include "backend/health_loop.h"

#include <nlohmann/json.hpp>

#include "backend/startup_texts.h"
#include "backend/text.h"

namespace veltrane::backend {

ProbeResult classify_health_answer(int status, const std::string& body) {
  // A 2xx answer counts as healthy only if its body is a JSON object whose "status" is "healthy".
  // Other bodies, such as unparsable text that yields a non-object, are OkButNotHealthy.
  if (status < 200 || status > 299) return ProbeResult::Failed;
  const auto doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    const auto it = doc.find("status");
    if (it != doc.end() && it->is_string() && it->get<std::string>() == "healthy") {
      return ProbeResult::Healthy;
    }
  }
  return ProbeResult::OkButNotHealthy;
}

HealthLoopOutcome run_health_check_loop(const HealthLoopOptions& options, Clock& clock,
                                        HealthProbe& probe, StartupSink& sink, const Log& log) {
  using std::chrono::milliseconds;
  std::string url = options.initial_url;
  log(LogLevel::Info, "Health-check loop starting (initial url: " + url + ")");
  const auto loop_start = clock.now();
  int stage = 0;

  for (;;) {
    // Stopping is checked first in each cycle, before the timeout.
    if (options.stopped && options.stopped()) return HealthLoopOutcome::Stopped;
    const auto cycle_start = clock.now();
    const long long seconds = whole_seconds(loop_start, cycle_start);
    // Seconds are counted from the loop's start at the start of each cycle; at 90 the loop gives
    // up without probing.
    if (seconds >= 90) {
      sink.fatal(texts::kTooSlowTitle, texts::kTooSlowText);
      return HealthLoopOutcome::GaveUp;
    }
    if (options.reread_url) {
      // The URL changes only when the re-read gives a value that differs from the current one.
      if (auto fresh = options.reread_url(); fresh && *fresh != url) {
        log(LogLevel::Info, "Switching health-check target to " + *fresh + " (from runtime.json)");
        url = *fresh;
      }
    }

    const ProbeResult result = probe.probe(url + "/health");
    if (result == ProbeResult::Healthy) {
      log(LogLevel::Info, "Backend healthy after " + format_duration(cycle_start - loop_start));
      if (options.shell_start) {
        log(LogLevel::Info, "startup_perf stage=sidecar_first_health ms=" +
                                std::to_string(whole_millis(*options.shell_start, clock.now())));
      }
      sink.healthy(url);
      return HealthLoopOutcome::Healthy;
    }
    if (result == ProbeResult::OkButNotHealthy) {
      log(LogLevel::Debug,
          "Health probe returned 200 but body is not Veltrane /health JSON \xE2\x80\x94 likely "
          "captive portal; retrying");
    }

    // Each milestone is shown once. Because of the else-if, a first look at 25 s shows the first
    // milestone, and the second follows on the next cycle.
    if (seconds >= 8 && stage < 8) {
      stage = 8;
      sink.splash_status(texts::kSplashFirstMilestone);
    } else if (seconds >= 20 && stage < 20) {
      stage = 20;
      sink.splash_status(texts::kSplashSecondMilestone);
    }
    // Polls every 100 ms under 2 s, every 250 ms up to 7 s, then every 500 ms; at 5 s the wait is
    // 250 ms.
    clock.sleep_for(milliseconds(seconds < 2 ? 100 : seconds < 7 ? 250 : 500));
  }
}

}  // namespace veltrane::backend
