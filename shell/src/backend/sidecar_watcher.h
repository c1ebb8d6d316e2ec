#pragma once
// Watches the sidecar's output and end: logs every line, and turns a port conflict or an early
// exit into a fatal start-up error.

#include <atomic>
#include <functional>
#include <string>

#include "backend/clock.h"
#include "backend/log.h"
#include <optional>
#include <string_view>

namespace veltrane::backend {

using FatalReporter = std::function<void(const std::string& title, const std::string& text)>;

class SidecarWatcher {
 public:
  // `started` answers whether the service has answered healthy once: start-up is over then, and a
  // later "address in use" line (one of the service's own listeners) ends nothing.
  SidecarWatcher(Clock& clock, Clock::time_point spawned, Log log, FatalReporter fatal,
                 std::function<bool()> started = nullptr)
      : clock_(clock), spawned_(spawned), log_(std::move(log)), fatal_(std::move(fatal)), started_(std::move(started)) {}

  // Called one at a time, in the order the child's events arrive; a line may hold any bytes.
  void on_stdout(std::string_view line);
  void on_stderr(std::string_view line);
  void on_terminated(std::optional<int> exit_code, std::optional<int> signal);

 private:
  Clock& clock_;
  Clock::time_point spawned_;
  Log log_;
  FatalReporter fatal_;
  std::function<bool()> started_;
  bool port_conflict_ = false;
};

// Managed state: whether the service has answered healthy once (start-up is over).
struct ServiceStarted {
  std::atomic<bool> healthy{false};
};

// Whether a line of the service's error output says its address is already taken.
bool mentions_port_conflict(const std::string& line);

}  // namespace veltrane::backend
