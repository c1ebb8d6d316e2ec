/*
 * Parses version strings into numeric major, minor and patch parts plus pre-release identifiers,
 * and orders two versions by semantic-versioning precedence. parse_version strips a leading v,
 * drops build metadata after '+', splits off the pre-release at the first '-', and needs exactly
 * three numeric core parts. compare_versions compares the numbers first and the pre-release
 * identifiers last.
 */
#include "updater/version.h"

#include <cctype>

namespace veltrane::updater {
namespace {

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

std::optional<unsigned long long> number(const std::string& s) {
    // Rejects leading zeros such as "01" but accepts "0". The cap of 18 digits keeps the value
    // below 10^18, so stoull cannot overflow.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 18) return std::nullopt;
    return std::stoull(s);
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        // Empty parts are kept: "1..2" gives three parts with an empty middle one, which number()
        // then rejects.
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

std::optional<Version> parse_version(const std::string& input) {
    std::string text = input;
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.erase(0, 1);
    // Build metadata is removed before the '-' search, so "1.0.0+a-b" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string::npos) text.resize(plus);
    std::string pre;
    // Only the first '-' splits; later dashes stay inside the pre-release identifiers.
    if (auto dash = text.find('-'); dash != std::string::npos) {
        pre = text.substr(dash + 1);
        text.resize(dash);
        if (pre.empty()) return std::nullopt;
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    Version v;
    auto ma = number(core[0]), mi = number(core[1]), pa = number(core[2]);
    if (!ma || !mi || !pa) return std::nullopt;
    v.major = *ma;
    v.minor = *mi;
    v.patch = *pa;
    if (!pre.empty()) {
        v.prerelease = split(pre, '.');
        for (const auto& id : v.prerelease) {
            if (id.empty()) return std::nullopt;
            for (unsigned char c : id)
                if (!std::isalnum(c) && c != '-') return std::nullopt;
        }
    }
    return v;
}

int compare_versions(const Version& a, const Version& b) {
    auto cmp = [](unsigned long long x, unsigned long long y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A release ranks above any of its pre-releases.
    if (a.prerelease.empty() || b.prerelease.empty())
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
        const auto &x = a.prerelease[i], &y = b.prerelease[i];
        bool xn = all_digits(x), yn = all_digits(y);
        // Numeric identifiers compare by length first, then by text, which orders them numerically
        // without converting: "9" ranks before "10".
        if (xn && yn) {
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (int c = x.compare(y)) return c < 0 ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
        } else if (int c = x.compare(y)) {
            return c < 0 ? -1 : 1;
        }
    }
    // When every shared identifier is equal, the longer list ranks higher: alpha ranks before
    // alpha.1.
    return cmp(a.prerelease.size(), b.prerelease.size());
}

}  // namespace veltrane::updater
