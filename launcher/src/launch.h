// The whole run of veltrane-backend: find the runtime, start the service on it, wait.
#pragma once

namespace veltrane::launcher {

inline constexpr int kExitNoRuntime = 2;
inline constexpr int kExitFailure = 3;

// Returns the process exit code: the service's own, 128 + signal when a signal ended it,
// kExitNoRuntime or kExitFailure when the launcher itself fails.
int launch_backend();

}  // namespace veltrane::launcher
