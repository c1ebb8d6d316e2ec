/*
 * Kills each distinct process listening on the service port once and logs its PID. If any was
 * killed, it waits 300 ms so the port can be bound again.
 */
#include "backend/port_cleanup.h"

#include <set>
#include <string>

namespace veltrane::backend {

void kill_stale_port_occupants(platform::Processes& processes, Clock& clock, const Log& log) {
  std::set<platform::Pid> seen;
  for (const platform::Pid pid : processes.listening_pids(kServicePort)) {
    if (!seen.insert(pid).second) continue;
    log(LogLevel::Info, "Killing stale port-" + std::to_string(kServicePort) + " occupant PID " +
                            std::to_string(pid));
    processes.kill(pid, nullptr);
  }
  if (!seen.empty()) clock.sleep_for(std::chrono::milliseconds(300));
}

}  // namespace veltrane::backend
