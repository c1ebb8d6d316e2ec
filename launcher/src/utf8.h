// Byte strings from the operating system (paths, environment values) shown as text.
#pragma once

#include <string>
#include <string_view>

namespace veltrane::launcher {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text: every ill-formed sequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace veltrane::launcher
