/*
 * Turns the release manifest's JSON text into a Release for one platform, or into a readable
 * error. The checks run in order: a valid JSON object, a non-empty version string, a platforms
 * object holding an object for `platform`, then non-empty url and signature strings. The first
 * check that fails gives the error, and no release is returned.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

namespace veltrane::updater {

ManifestResult parse_manifest(const std::string& json_text, const std::string& platform) {
    using nlohmann::json;
    auto fail = [](std::string e) { return ManifestResult{std::nullopt, std::move(e)}; };
    // Parsing without exceptions turns bad text into a discarded value, so every failure goes
    // through fail instead of a throw.
    json doc = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return fail("the release manifest is not valid JSON");
    if (!doc.is_object()) return fail("the release manifest is not a JSON object");

    Release r;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string() || version->get<std::string>().empty())
        return fail("the release manifest has no version");
    r.version = version->get<std::string>();
    // notes and pub_date are optional: when missing or not a string, notes stays empty and date
    // stays unset, and neither is an error.
    if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string()) r.notes = notes->get<std::string>();
    if (auto date = doc.find("pub_date"); date != doc.end() && date->is_string()) r.date = date->get<std::string>();

    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return fail("the release manifest lists no platforms");
    auto entry = platforms->find(platform);
    if (entry == platforms->end() || !entry->is_object())
        return fail("the release manifest has no build for " + platform);
    auto url = entry->find("url");
    auto sig = entry->find("signature");
    if (url == entry->end() || !url->is_string() || url->get<std::string>().empty())
        return fail("the release manifest has no download address for " + platform);
    if (sig == entry->end() || !sig->is_string() || sig->get<std::string>().empty())
        return fail("the release manifest has no signature for " + platform);
    r.url = url->get<std::string>();
    r.signature = sig->get<std::string>();
    return ManifestResult{std::move(r), {}};
}

}  // namespace veltrane::updater
