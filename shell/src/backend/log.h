#pragma once
// How the start-up code writes its log lines: the program hands in a function that forwards them
// to the application log (target veltrane_lib); tests hand in one that records them.

#include <functional>
#include <string>

namespace veltrane::backend {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

using Log = std::function<void(LogLevel, const std::string&)>;

}  // namespace veltrane::backend
