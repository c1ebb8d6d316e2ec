#pragma once
// Watches the sidecar's output and end: logs every line, and turns a port conflict or an early
// exit into a fatal start-up error.

#include <functional>
#include <string>

#include "backend/clock.h"
#include "backend/log.h"
#include "platform/processes.h"

namespace veltrane::backend {

using FatalReporter = std::function<void(const std::string& title, const std::string& text)>;

class SidecarWatcher {
 public:
  SidecarWatcher(Clock& clock, Clock::time_point spawned, Log log, FatalReporter fatal)
      : clock_(clock), spawned_(spawned), log_(std::move(log)), fatal_(std::move(fatal)) {}

  // Events come one at a time (from the child's reader thread).
  void on_event(const platform::ChildEvent& event);

 private:
  Clock& clock_;
  Clock::time_point spawned_;
  Log log_;
  FatalReporter fatal_;
  bool port_conflict_ = false;
};

// Whether a line of the service's error output says its address is already taken.
bool mentions_port_conflict(const std::string& line);

}  // namespace veltrane::backend
