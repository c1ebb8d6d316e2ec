#pragma once
// The release manifest the update server publishes:
// {version, notes, pub_date, platforms: {"<target>": {url, signature}}}.
#include <optional>
#include <string>

namespace veltrane::updater {

// The platform key of this build in the manifest's "platforms" object.
inline constexpr const char* kPlatformKey = "linux-x86_64";

struct Release {
    std::string version;
    std::string notes;
    std::optional<std::string> date;
    std::string url;
    std::string signature;  // the .minisig file, base64-encoded (its plain text is accepted too)
};

struct ManifestResult {
    std::optional<Release> release;
    std::string error;  // set when release is empty
};

// Reads the manifest and picks the entry for `platform`. Every problem is a readable error.
ManifestResult parse_manifest(const std::string& json_text, const std::string& platform = kPlatformKey);

}  // namespace veltrane::updater
