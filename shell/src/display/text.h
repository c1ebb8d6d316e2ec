#pragma once
// Small text helpers for names, selectors and log lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::display {

// Removes Unicode white space (as UTF-8) from both ends.
std::string_view trim_unicode_space(std::string_view text);

// Decodes one UTF-8 sequence at `pos`, advancing it; a malformed byte decodes as itself.
char32_t next_code_point(std::string_view text, size_t& pos);

// "Some(\"text\")" / "None", the way log lines show optional values.
std::string show_optional(const std::optional<std::string>& value);
template <typename T>
std::string show_optional_number(const std::optional<T>& value) {
    return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

}  // namespace veltrane::display
