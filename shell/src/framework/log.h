#pragma once
// The shell's log: every record carries the target "veltrane_lib" and goes to standard output and,
// once a file is set, to a size-limited log file. The level filter drops records more verbose than it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane::log {

// In order of increasing verbosity.
enum class Level { Off, Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kTarget = "veltrane_lib";

// "off", "error", "warn", "info", "debug" or "trace", letter case (ASCII) and surrounding white space
// (Unicode) ignored.
std::optional<Level> parse_level(std::string_view text);
// The level VELTRANE_LOG asks for: warn when unset, not valid UTF-8 or not a level name.
Level level_from_env();

void set_filter(Level level);
Level filter();
bool enabled(Level level);

// Adds the log file target: <dir>/veltrane.log, rotated to veltrane.log.1 once it would pass max_bytes.
// Nothing on success, else the system's error number.
std::optional<int> open_file(const std::filesystem::path& dir, std::size_t max_bytes = 40000);
// The log file in `dir`.
std::filesystem::path file_in(const std::filesystem::path& dir);
void close_file();

void write(Level level, std::string_view text);
inline void error(std::string_view text) { write(Level::Error, text); }
inline void warn(std::string_view text) { write(Level::Warn, text); }
inline void info(std::string_view text) { write(Level::Info, text); }
inline void debug(std::string_view text) { write(Level::Debug, text); }
inline void trace(std::string_view text) { write(Level::Trace, text); }

// For tests: while one exists, every record that passes the filter is also kept here.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<std::pair<Level, std::string>> records() const;
  // The texts of the records at one level.
  std::vector<std::string> texts(Level level) const;
};

}  // namespace veltrane::log
