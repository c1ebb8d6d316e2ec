#pragma once
// The two system-link commands: the bodies of the command table (on the desktop's links) and the
// same on a given platform layer.
#include "base/result.h"
#include "framework/app.h"
#include "platform/system_links.h"

namespace veltrane {

using CommandResult = Result<fw::Json>;

// open_external_url, synchronous: null, or "only http(s) URLs are allowed" / the start failure.
CommandResult open_external_url(fw::App& app, const std::string& url);
// open_microphone_settings, synchronous: null, or the start failure.
CommandResult open_microphone_settings(fw::App& app);

// "http://" or "https://", byte for byte.
bool is_web_url(const std::string& url);

CommandResult open_external_url_with(platform::SystemLinks& links, const std::string& url);
CommandResult open_microphone_settings_with(platform::SystemLinks& links);

}  // namespace veltrane
