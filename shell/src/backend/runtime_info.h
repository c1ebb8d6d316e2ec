#pragma once
// runtime.json: where the analysis service says it listens. Written by the service into the
// application data directory; read by the shell while it starts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/clock.h"
#include "backend/log.h"

namespace veltrane::backend {

inline constexpr const char* kDefaultBackendUrl = "http://localhost:8000";
inline constexpr const char* kRuntimeFileName = "runtime.json";

// The service's base URL from the file's text: "port" must be a non-negative JSON integer,
// "scheme" and "host" are used when they are strings (else "http" and "127.0.0.1").
// Nothing when the text is not UTF-8, not JSON, not an object or has no usable port.
std::optional<std::string> parse_runtime_json(std::string_view text);

// The same from a file; nothing when it cannot be read, or when it is not a plain file of this
// user's (or the system's) that only they can write.
std::optional<std::string> read_runtime_json(const std::filesystem::path& path);

// Waits up to 2 s (polling every 50 ms) for a usable runtime.json at `path`; without one the
// default URL. With no path (data directory unknown) the default URL at once.
std::string wait_for_runtime_json(const std::optional<std::filesystem::path>& path, Clock& clock,
                                  const Log& log);

}  // namespace veltrane::backend
