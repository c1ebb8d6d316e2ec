/*
 * Checks and repairs UTF-8 and provides small string and duration helpers. utf8_lossy and
 * is_valid_utf8 walk the input with one shared decoder, sequence_length, which returns either the
 * length of a well-formed sequence or how many bytes to skip as one invalid unit. The other
 * helpers are independent.
 */
#include "backend/text.h"

#include <cstdint>

namespace veltrane::backend {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid; `bad` then holds how many
// bytes make up the invalid part (the longest prefix of a sequence that could still have been valid).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  // Bytes are read as unsigned so that comparisons against 0x80 to 0xF4 do not depend on whether
  // char is signed.
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF;
  // Lead bytes 0xC0, 0xC1, 0xF5 to 0xFF and stray continuation bytes all fall through to return 0
  // with bad = 1.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // 0xE0 needs a second byte of at least 0xA0 to reject overlong forms, and 0xED stops at 0x9F
    // to reject surrogates.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    // 0xF0 needs at least 0x90 (no overlong form), and 0xF4 stops at 0x8F (nothing above
    // U+10FFFF).
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const std::uint8_t t = b(i + k);
    const std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // bad = k leaves the offending byte unconsumed so it is read again as a lead. For example,
    // "\xE2\x41" becomes U+FFFD followed by "A".
    if (t < min || t > max) {
      bad = k;
      return 0;
    }
  }
  return len;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(bytes, i, bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // bad is always at least 1, so the loop always advances. A truncated "\xE2\x82" at the end
      // gives bad = 2 and one U+FFFD.
      i += bad;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(bytes, i, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::string_view trim_end(std::string_view text) {
  const auto end = text.find_last_not_of(" \t\n\v\f\r");
  // Empty or all-blank text gives an empty view.
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string format_duration(std::chrono::nanoseconds duration) {
  // A negative duration is clamped, so it prints "0ns".
  const long long ns = duration.count() < 0 ? 0 : duration.count();
  long long whole, fraction, divisor;
  const char* unit;
  if (ns >= 1'000'000'000) {
    whole = ns / 1'000'000'000, fraction = ns % 1'000'000'000, divisor = 100'000'000, unit = "s";
  } else if (ns >= 1'000'000) {
    whole = ns / 1'000'000, fraction = ns % 1'000'000, divisor = 100'000, unit = "ms";
  } else if (ns >= 1'000) {
    whole = ns / 1'000, fraction = ns % 1'000, divisor = 100, unit = "\xC2\xB5s";
  } else {
    whole = ns, fraction = 0, divisor = 1, unit = "ns";
  }
  std::string out = std::to_string(whole);
  if (fraction) {
    out += '.';
    // The digits stop once the remainder reaches zero, so no trailing zeros appear, and the
    // divisors cover every sub-unit digit. For example, 12'034ns gives whole 12, fraction 34,
    // divisor 100, then the digits 0, 3, 4, which makes "12.034µs".
    for (; fraction && divisor; divisor /= 10) {
      out += static_cast<char>('0' + fraction / divisor);
      fraction %= divisor;
    }
  }
  return out + unit;
}

}  // namespace veltrane::backend
