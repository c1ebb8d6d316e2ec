/*
 * Turns runtime.json into the service's base URL. Parsing checks UTF-8 and parses JSON without
 * exceptions. Reading goes through the trusted-file check. Waiting retries every 50 ms until a URL
 * parses or two seconds pass, then falls back to the default URL.
 */
#include "backend/runtime_info.h"

#include <nlohmann/json.hpp>

#include "backend/text.h"
#include "platform/folder_trust.h"

namespace veltrane::backend {

std::optional<std::string> parse_runtime_json(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which fails the object check below.
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  const auto port = doc.find("port");
  // JSON integers only: 8123.0, "8123" and -1 are not ports.
  if (port == doc.end() || !port->is_number_integer()) return std::nullopt;
  std::string port_text;
  // Non-negative integers may be stored as unsigned or signed, so both are read: 8123 gives
  // "8123", while -1 returns nothing.
  if (port->is_number_unsigned()) {
    port_text = std::to_string(port->get<std::uint64_t>());
  } else if (port->get<std::int64_t>() >= 0) {
    port_text = std::to_string(port->get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  const auto text_or = [&](const char* key, const char* fallback) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
  };
  return text_or("scheme", "http") + "://" + text_or("host", "127.0.0.1") + ":" + port_text;
}

std::optional<std::string> read_runtime_json(const std::filesystem::path& path) {
  // The service's address decides what the console talks to: a file another user could have put or
  // written is not read.
  const auto text = platform::read_trusted_file(path);
  if (!text) return std::nullopt;
  return parse_runtime_json(*text);
}

std::string wait_for_runtime_json(const std::optional<std::filesystem::path>& path, Clock& clock,
                                  const Log& log) {
  if (!path) return kDefaultBackendUrl;
  const auto start = clock.now();
  for (;;) {
    // The limit is checked before each read, and start equals now on the first pass, so at least
    // one read is always tried.
    if (whole_seconds(start, clock.now()) >= 2) {
      log(LogLevel::Warn, "runtime.json never appeared at " + path->string() + " \xE2\x80\x94 falling back to " +
                              kDefaultBackendUrl);
      return kDefaultBackendUrl;
    }
    if (auto url = read_runtime_json(*path)) {
      log(LogLevel::Info, "Discovered backend URL from runtime.json: " + *url);
      return *url;
    }
    clock.sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace veltrane::backend
