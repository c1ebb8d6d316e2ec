#pragma once
// Where this area's log records go; the program hands in the application's logger.
#include <functional>
#include <string>

namespace veltrane::display {

enum class LogLevel { Error, Warn, Info };
using Log = std::function<void(LogLevel, const std::string&)>;

}  // namespace veltrane::display
