#pragma once
// Records what would have been opened; a set failure text makes every call fail with it.
#include <string>
#include <vector>

#include "platform/system_links.h"

namespace veltrane::platform {

class FakeSystemLinks : public SystemLinks {
 public:
  std::vector<std::string> opened_urls;
  int microphone_settings_opened = 0;
  std::string failure;

  Status open_url(const std::string& url) override {
    if (!failure.empty()) return fail(failure);
    opened_urls.push_back(url);
    return {};
  }
  Status open_microphone_settings() override {
    if (!failure.empty()) return fail(failure);
    ++microphone_settings_opened;
    return {};
  }
};

}  // namespace veltrane::platform
