#pragma once
// Handing things to the desktop: a web address to the default browser, and the sound input
// settings. Both start a program with an argument list (never through a shell) and do not wait.
#include <string>

#include "base/result.h"

namespace veltrane::platform {

class SystemLinks {
 public:
  virtual ~SystemLinks() = default;
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_microphone_settings() = 0;
};

// The desktop's own (xdg-open; the first installed sound settings program).
SystemLinks& desktop_links();

}  // namespace veltrane::platform
