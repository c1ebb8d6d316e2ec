#pragma once
// Release version numbers: "MAJOR.MINOR.PATCH" with an optional pre-release ("-beta.2") and build
// ("+abc") part, an optional leading "v", compared by semantic-versioning precedence.
#include <optional>
#include <string>
#include <vector>

namespace veltrane::updater {

struct Version {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

std::optional<Version> parse_version(const std::string& text);

// <0 when a precedes b, 0 when equal in precedence (build metadata is ignored), >0 otherwise.
int compare_versions(const Version& a, const Version& b);

}  // namespace veltrane::updater
