/*
 * Decodes UTF-8 one code point at a time so that names can be trimmed of Unicode white space, and
 * formats optional strings the way log lines show them. trim_unicode_space walks the text with
 * next_code_point, which never fails: a byte that does not begin a complete sequence of
 * continuation bytes is returned as its own value and the position moves by one.
 */
#include "display/text.h"

namespace veltrane::display {
namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up is taken as a one-byte
    // sequence.
    return 1;
}

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const size_t len = sequence_length(lead);
    if (len == 1 || pos + len > text.size()) {
        ++pos;
        return lead;
    }
    // The lead keeps its payload bits; for "\xC2\xA0" the lead gives 0xC2 & 0x1F = 0x02, then
    // (0x02 << 6) | (0xA0 & 0x3F) = 0xA0, the no-break space.
    char32_t c = lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += len;
    return c;
}

std::string_view trim_unicode_space(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t next = start;
        if (!is_unicode_space(next_code_point(text, next))) break;
        start = next;
    }
    // Trailing spaces never move end, so for "  ab " start is 2, end becomes 4 and the result is
    // "ab"; an all-space text gives start == size and an empty view.
    size_t end = start;  // end of the last non-space character seen so far
    for (size_t pos = start; pos < text.size();) {
        const char32_t c = next_code_point(text, pos);
        if (!is_unicode_space(c)) end = pos;
    }
    return text.substr(start, end - start);
}

std::string show_optional(const std::optional<std::string>& value) {
    return value ? "Some(\"" + *value + "\")" : "None";
}

}  // namespace veltrane::display
