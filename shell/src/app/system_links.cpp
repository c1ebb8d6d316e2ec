#include "app/system_links.h"

namespace veltrane {

bool is_web_url(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

CommandResult open_external_url_with(platform::SystemLinks& links, const std::string& url) {
  if (!is_web_url(url)) return fail("only http(s) URLs are allowed");
  Status s = links.open_url(url);
  if (!s) return fail(s.error());
  return fw::Json(nullptr);
}

CommandResult open_microphone_settings_with(platform::SystemLinks& links) {
  Status s = links.open_microphone_settings();
  if (!s) return fail(s.error());
  return fw::Json(nullptr);
}

CommandResult open_external_url(fw::App&, const std::string& url) {
  return open_external_url_with(platform::desktop_links(), url);
}

CommandResult open_microphone_settings(fw::App&) { return open_microphone_settings_with(platform::desktop_links()); }

}  // namespace veltrane
