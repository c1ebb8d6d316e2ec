#pragma once
// The two system-link commands, on a given platform layer (the command bodies use the desktop's).
#include "app/bodies.h"
#include "platform/system_links.h"

namespace veltrane {

// "http://" or "https://", byte for byte.
bool is_web_url(const std::string& url);

CommandResult open_external_url_with(platform::SystemLinks& links, const std::string& url);
CommandResult open_microphone_settings_with(platform::SystemLinks& links);

}  // namespace veltrane
