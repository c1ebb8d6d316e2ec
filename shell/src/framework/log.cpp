/*
 * Formats each record as a local ISO timestamp with milliseconds, the level name and the target,
 * then writes it under one mutex to standard output, to the log file when one is open, and to a
 * test capture when one exists. The level filter is atomic and is checked before any formatting,
 * so a dropped record takes no lock. The file's running size starts from its size on opening and
 * grows with each line written, and it decides when the file is rotated.
 */
#include "framework/log.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <mutex>

#include "platform/files.h"

namespace veltrane::log {

namespace {

// Warn until set_filter runs, the same level level_from_env falls back to.
std::atomic<Level> g_filter{Level::Warn};
std::mutex g_mu;  // guards everything below
// The log file, opened close-on-exec so no child process holds it. Made on first use and never
// destroyed, so a line logged while static objects are built or torn down still finds it.
platform::AppendFile& log_file() {
  static platform::AppendFile* const file = platform::system_files().append_file().release();
  return *file;
}
std::filesystem::path g_file_path;
std::size_t g_file_size = 0;
// open_file replaces this; it holds only until a file is opened.
std::size_t g_max_bytes = 40000;
std::vector<std::pair<Level, std::string>>* g_capture = nullptr;

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

bool valid_utf8(std::string_view s) {
  // Decoding replaces each malformed sequence, so the re-encoded bytes equal the input only when
  // the input was valid UTF-8.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8() ==
         QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Starts a fresh file once the next line would pass the limit; the previous one is kept as ".1".
void rotate_if_needed(std::size_t next) {
  // An empty file always takes the line, so a line longer than the limit cannot trigger a rotation
  // on every write. With a limit of 40000 and 39990 bytes written, a 20-byte line rotates first,
  // while a 10-byte line still fits.
  if (g_file_size + next <= g_max_bytes || g_file_size == 0) return;
  log_file().close();
  std::error_code ec;
  // Renaming onto an existing .1 replaces it, so only one older file is kept; a failed rename is
  // reported in ec instead of being thrown.
  std::filesystem::rename(g_file_path, g_file_path.string() + ".1", ec);
  log_file().open(g_file_path, true);
  g_file_size = 0;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) {
  // Surrounding white space in the Unicode sense (a no-break space too), as the name was typed.
  std::string lower =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
  // Only ASCII letters are lowered, byte by byte, so multi-byte characters pass unchanged and
  // match no name.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, Level> names[] = {{"off", Level::Off},     {"error", Level::Error},
                                                         {"warn", Level::Warn},   {"info", Level::Info},
                                                         {"debug", Level::Debug}, {"trace", Level::Trace}};
  for (const auto& [name, level] : names)
    if (lower == name) return level;
  return std::nullopt;
}

Level level_from_env() {
  const char* value = std::getenv("VELTRANE_LOG");
  if (!value || !valid_utf8(value)) return Level::Warn;
  return parse_level(value).value_or(Level::Warn);
}

void set_filter(Level level) { g_filter = level; }
Level filter() { return g_filter; }
// Off is the lowest value, so a filter of Off lets nothing through, and a record at Off is never
// written. With the filter at Info, records at Error, Warn and Info pass and Debug is dropped.
bool enabled(Level level) { return level != Level::Off && level <= g_filter.load(); }

std::filesystem::path file_in(const std::filesystem::path& dir) { return dir / "veltrane.log"; }

std::optional<int> open_file(const std::filesystem::path& dir, std::size_t max_bytes) {
  std::lock_guard<std::mutex> lock(g_mu);
  platform::make_private_folders(dir);
  std::error_code ec;
  log_file().close();
  g_file_path = file_in(dir);
  g_max_bytes = max_bytes;
  if (!log_file().open(g_file_path, false)) return errno;
  // Starting from the file's present size makes rotation count what earlier runs appended; if the
  // size cannot be read, counting starts from zero.
  g_file_size = static_cast<std::size_t>(std::filesystem::file_size(g_file_path, ec));
  if (ec) g_file_size = 0;
  return std::nullopt;
}

void close_file() {
  std::lock_guard<std::mutex> lock(g_mu);
  log_file().close();
}

void write(Level level, std::string_view text) {
  if (!enabled(level)) return;
  // The line is built before the lock is taken, so only the writes are serialized.
  std::string line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
  line += ' ';
  line += level_name(level);
  line += ' ';
  line += kTarget;
  line += ": ";
  line += text;
  line += '\n';
  std::lock_guard<std::mutex> lock(g_mu);
  // Standard output gets every enabled record whether or not a file is open, and it is flushed at
  // once.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  if (log_file().is_open()) {
    rotate_if_needed(line.size());
    log_file().write(line);
    g_file_size += line.size();
  }
  // The capture keeps the bare text, without timestamp, level or target.
  if (g_capture) g_capture->emplace_back(level, std::string(text));
}

Capture::Capture() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_capture = new std::vector<std::pair<Level, std::string>>();
}

Capture::~Capture() {
  std::lock_guard<std::mutex> lock(g_mu);
  delete g_capture;
  g_capture = nullptr;
}

std::vector<std::pair<Level, std::string>> Capture::records() const {
  std::lock_guard<std::mutex> lock(g_mu);
  // Returns a copy taken under the lock, so the caller can read it while other threads keep
  // logging.
  return g_capture ? *g_capture : std::vector<std::pair<Level, std::string>>{};
}

std::vector<std::string> Capture::texts(Level level) const {
  std::vector<std::string> out;
  // records() copies under the lock, and the filtering runs on that copy.
  for (auto& [l, t] : records())
    if (l == level) out.push_back(t);
  return out;
}

}  // namespace veltrane::log
