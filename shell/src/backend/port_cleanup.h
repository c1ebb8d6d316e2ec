#pragma once
// Ending whatever still listens on the analysis service's port (a service left over from an
// earlier run, whose launcher was stopped without it).

#include <cstdint>

#include "backend/clock.h"
#include "backend/log.h"
#include "platform/processes.h"

namespace veltrane::backend {

inline constexpr std::uint16_t kServicePort = 8000;

// Kills every process listening on the service port, each once; waits 300 ms after a kill so the
// port is free again.
void kill_stale_port_occupants(platform::Processes& processes, Clock& clock, const Log& log);

}  // namespace veltrane::backend
