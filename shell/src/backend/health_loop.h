#pragma once
// Probing the analysis service until it answers healthy, with progress texts for the splash and
// a fatal error when it takes too long.

#include <functional>
#include <optional>
#include <string>

#include "backend/clock.h"
#include "backend/log.h"

namespace veltrane::backend {

enum class ProbeResult {
  Healthy,          // 2xx with a JSON object whose "status" is "healthy"
  OkButNotHealthy,  // 2xx with anything else
  Failed,           // other status, connection failure, time-out
};

class HealthProbe {
 public:
  virtual ~HealthProbe() = default;
  // GET `url`, at most 2 s in all.
  virtual ProbeResult probe(const std::string& url) = 0;
};

// What the loop tells the rest of the program.
class StartupSink {
 public:
  virtual ~StartupSink() = default;
  virtual void splash_status(const std::string& text) = 0;
  virtual void fatal(const std::string& title, const std::string& text) = 0;
  // First healthy answer: store the URL and open the main window.
  virtual void healthy(const std::string& url) = 0;
};

struct HealthLoopOptions {
  std::string initial_url;
  // When the shell started (only when it started the service itself), for the timing line.
  std::optional<Clock::time_point> shell_start;
  // Re-reads runtime.json before every probe; empty when the URL is fixed.
  std::function<std::optional<std::string>()> reread_url;
  // True once the program is ending: the loop stops without reporting anything.
  std::function<bool()> stopped;
};

enum class HealthLoopOutcome { Healthy, GaveUp, Stopped };

HealthLoopOutcome run_health_check_loop(const HealthLoopOptions& options, Clock& clock,
                                        HealthProbe& probe, StartupSink& sink, const Log& log);

// Whether an answer with `status` and `body` means the service is healthy.
ProbeResult classify_health_answer(int status, const std::string& body);

}  // namespace veltrane::backend
