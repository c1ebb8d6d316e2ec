#pragma once
// Small text helpers for the start-up code.

#include <chrono>
#include <string>
#include <string_view>

namespace veltrane::backend {

// `bytes` as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// `text` without trailing ASCII white space.
std::string_view trim_end(std::string_view text);

// ASCII letters lower-cased; other bytes kept.
std::string ascii_lower(std::string_view text);

// A duration the short way a developer reads it: "1.5s", "250ms", "12.034µs", "7ns".
std::string format_duration(std::chrono::nanoseconds duration);

}  // namespace veltrane::backend
